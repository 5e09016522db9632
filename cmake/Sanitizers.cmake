# The environment of every test, and with TARNWELL_SANITIZE the sanitizers' defaults built into every
# program of the project (tests, the programs they start and the tools of the demo), so that a test
# runs the same under ctest, by hand or in a debugger.
set(TW_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Adds the sanitizers' defaults to each executable made in Dir and the folders below it. Called once
# all folders are added.
function(tw_add_sanitizer_defaults dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:tw_sanitizer_defaults>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tw_add_sanitizer_defaults(${subdir})
  endforeach()
endfunction()

if(TARNWELL_SANITIZE)
  add_library(tw_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
endif()

# GCC 12's null checks make a test of a function pointer in a constant expression (a dispatch
# table's "has a routine") no longer constant; the files given, of the folder it is called in, are
# built without them.
function(tw_constant_function_pointers)
  if(TARNWELL_SANITIZE MATCHES "undefined")
    set_source_files_properties(${ARGN} PROPERTIES
      COMPILE_OPTIONS "-fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute")
  endif()
endfunction()

#pragma once
// What the program needs of the system beyond its own files: threads, room in its address space,
// open files for the libraries it loads. A limit of the system (ulimit, memory) ends what needed it
// with EOutOfResources, which names the limit, and never in a wait or a crash inside a library.
#include <QString>
#include <functional>
#include <thread>

class QObject;
class QThreadPool;

// Qt draws large areas and scales images on the threads of its global pool, and waits for them. A
// thread the pool cannot start (no room for its stack) is lost with its work, and the wait then
// never ends. So the pool's threads are all started at start-up and kept for the whole run: Count
// threads in Pool (the global pool unless given), and no more later. When the system refuses them
// the pool is left untouched.
void ReserveWorkerThreads(int count, QThreadPool* pool = nullptr);

// A thread of the program's own, doing Work; Purpose names it in the error when the system refuses it.
std::thread StartThread(std::function<void()> work, const QString& purpose);

// Before a library that crashes when it cannot reserve its memory (the script engine): whether the
// system would give Bytes of address space now. Purpose names the library in the error.
void CheckAddressSpace(size_t bytes, const QString& purpose);

// Before a library that ends the program when it cannot open its files (Qt's window system): whether
// the system would give Count more open files now. Purpose names the library in the error.
void CheckOpenFiles(int count, const QString& purpose);

// Qt's own loaders say only that a plugin is not there when the system refused the files or the
// memory to load it. Loads the plugin Name ("sqldrivers/qsqlite") from Qt's plugin folders and
// answers its instance. A load the system refused raises EOutOfResources with its reason, Purpose
// naming the plugin; any other failure answers nullptr with the loader's reason in Error.
QObject* LoadQtPlugin(const QString& name, const QString& purpose, QString& error);

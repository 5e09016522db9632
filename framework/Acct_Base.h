#pragma once
// The plugin and conduit framework: records and pairs, conduits, the plugin base, errors and
// categories, registries and program paths, plugin settings files.
#include "Acct_Base_Account.h"
#include "Acct_Base_Categories.h"
#include "Acct_Base_Conduit.h"
#include "Acct_Base_Config.h"
#include "Acct_Base_Errors.h"
#include "Acct_Base_Item.h"
#include "Acct_Base_Paths.h"
#include "Acct_Base_Registry.h"
#include "Acct_Base_Types.h"
#include "Acct_Base_XmlForm.h"

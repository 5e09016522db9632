// The plugin's settings frame: the plain one unless the plugin brings its own.
#include "Acct_Base.h"
#include "Config_Base.h"

TConfig* TAccount::CreateConfigFrame(QWidget* owner)
{
    return new TConfig(owner);
}

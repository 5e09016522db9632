// The plugin's settings frame (the frames library gives the plain one).
#include "Acct_Base.h"

TConfig* TAccount::CreateConfigFrame(QWidget*)
{
    return nullptr;
}

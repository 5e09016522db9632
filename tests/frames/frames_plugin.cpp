/*
 * Defines three record kinds, a test account and a conduit for each kind, and registers the
 * conduits in the order read, none, full rather than the order they are defined in. The account's
 * support table gives the full kind all four operations, the read kind only reading, and any other
 * kind nothing. PluginFixture::SetUp makes the temporary folder the program folder and opens the
 * store there. It builds the account last, over that opened store.
 */
#include "frames_plugin.h"
#include "Acct_Base_Registry.h"

TW_DEFINE_ITEM_CLASS(TFrameItemFull, TConduitItem, QStringLiteral("Full Kind"))
TW_DEFINE_ITEM_CLASS(TFrameItemRead, TConduitItem, QStringLiteral("Read Kind"))
TW_DEFINE_ITEM_CLASS(TFrameItemNone, TConduitItem, QStringLiteral("None Kind"))
TW_DEFINE_ACCOUNT_CLASS(TFrameAccount, TAccount, QStringLiteral("FramePlugin"), &TFrameAccount::ClassSupported)

namespace {
class TFullConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
class TReadConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
class TNoneConduit : public TConduit {
    TW_CLASS(TConduitClassInfo)
public:
    using TConduit::TConduit;
};
}

TW_DEFINE_CONDUIT_CLASS(TFullConduit, TConduit, TFrameItemFull, false, false)
TW_DEFINE_CONDUIT_CLASS(TReadConduit, TConduit, TFrameItemRead, false, false)
TW_DEFINE_CONDUIT_CLASS(TNoneConduit, TConduit, TFrameItemNone, false, false)
// Registry order differs from the order of definition: the rows must follow the registry.
TW_REGISTER_CONDUIT(TReadConduit, 20)
TW_REGISTER_CONDUIT(TNoneConduit, 30)
TW_REGISTER_CONDUIT(TFullConduit, 40)

int TFrameAccount::ClassSupported(TConduitItemClass itemClass)
{
    // For example, TFrameItemNone falls through both checks and gets 0, so the frame shows no row
    // for it.
    if (itemClass == TFrameItemFull::StaticClass())
        return opRead | opNew | opUpdate | opDelete;
    if (itemClass == TFrameItemRead::StaticClass())
        return opRead;
    return 0;
}

void PluginFixture::SetUp()
{
    // A failed ASSERT in SetUp returns from it before the store is opened, so the test body never
    // runs on a half-made fixture.
    ASSERT_TRUE(dir.isValid());
    SetProgramPaths(dir.path(), QStringLiteral("tarnwell"));
    store.Open(dir.path(), dir.path(), true, false, true);
    account = std::make_unique<TFrameAccount>(&store);
}

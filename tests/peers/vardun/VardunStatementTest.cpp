/*
 * An empty test that passes once the Vardun fixture header compiles.
 */
#include "VardunFixture.h"
TEST(VardunPlaceholder, Builds3) {}

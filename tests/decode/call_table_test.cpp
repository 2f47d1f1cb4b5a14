/*
 * Checks that CallTable rejects every controller number in kControllersOutsideTheTable. All slots
 * are first filled as live calls that match the queried TEI, reference and channel, so any lookup
 * that strayed into a real controller's slots would return a match. Any drop or reset that did so
 * would leave a slot free.
 */
#include "decode/call_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/decode/controller_numbers.h"

namespace vorlund::decode {
namespace {

// Every operation given a controller number outside 1..22 finds nothing and
// touches no slot, not even one of a neighbouring controller.
TEST(CallTableTest, ControllersOutsideTheTableFindAndChangeNothing) {
    CallTable table;
    for (int index = 0; index < kSlotCount; ++index) {
        CallSlot& slot = table.slot(index);
        // Even slots are set up and odd ones connected, so both states the queries look for are
        // present.
        slot.state = index % 2 == 0 ? kStateSetUp : kStateConnected;
        slot.tei = kBroadcastTei;
        slot.call_reference = 1;
        slot.b_channel = 1;
    }
    for (const int controller : kControllersOutsideTheTable) {
        SCOPED_TRACE("controller " + std::to_string(controller));
        EXPECT_EQ(table.find_call(controller, 1, kBroadcastTei), -1);
        EXPECT_EQ(table.find_free(controller), -1);
        EXPECT_EQ(table.find_parked(controller), -1);
        EXPECT_EQ(table.find_channel_call(controller, 1, kStateSetUp), -1);
        EXPECT_EQ(table.select_for_channel(controller, 1).slot, -1);
        EXPECT_FALSE(table.select_for_channel(controller, 1).connected);
        table.drop_offers(controller, 1);
        EXPECT_EQ(table.reset_controller(controller), -1);
    }
    for (int index = 0; index < kSlotCount; ++index) {
        EXPECT_NE(table.slot(index).state, kStateFree) << index;
    }
}

}  // namespace
}  // namespace vorlund::decode

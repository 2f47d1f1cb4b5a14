/*
 * Checks that StoredDialerLists::read() returns the black and white lists in plain text when the
 * registry holds them scrambled with lib::CRYPT, keyed by the registered owner.
 */
#include "settings/stored_dialer_lists.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "lib/crypt.h"
#include "tests/support/private_machine.h"

namespace vorlund::settings {
namespace {

TEST(StoredDialerListsTest, ListsAreUnscrambledWithTheRegisteredOwner) {
    vorlund::testing::PrivateMachine machine;
    // A fresh private machine already reports an owner of its own; the test replaces it so that
    // the key is known.
    EXPECT_EQ(registered_owner(machine.machine()), "allti tpowqcwurhd");
    machine.machine().registry.set_string(platform::Hive::LocalMachine,
                                          "Software\\Microsoft\\Windows NT\\CurrentVersion",
                                          "RegisteredOwner", "Erika Muster");
    ASSERT_EQ(registered_owner(machine.machine()), "Erika Muster");

    // Scrambles a copy in place with the owner text as key; read() has to find that same owner and
    // undo the scrambling to give back the plain lists.
    auto scrambled = [](std::string text) {
        lib::CRYPT(std::span<char>(text.data(), text.size()), "Erika Muster");
        return text;
    };
    machine.machine().registry.set_string(platform::Hive::CurrentUser,
                                          "Software\\Brennick\\Vorlund", "BlackList",
                                          scrambled("0190,0137,"));
    machine.machine().registry.set_string(platform::Hive::CurrentUser,
                                          "Software\\Brennick\\Vorlund", "WhiteList",
                                          scrambled("01371,"));
    const DialerLists lists = StoredDialerLists(machine.machine()).read();
    EXPECT_EQ(lists.black, "0190,0137,");
    EXPECT_EQ(lists.white, "01371,");
}

}  // namespace
}  // namespace vorlund::settings

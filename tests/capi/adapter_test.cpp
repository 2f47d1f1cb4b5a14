/*
 * Tests identify_adapter, which turns a load result and a CAPI's answers into either an
 * AdapterInfo or an AdapterFailure. A fake CAPI supplies the installation check, version,
 * manufacturer and profiles. A tagged text source makes each language text show its group and
 * number, so the expected strings prove which entry was chosen. The cases cover load failures,
 * version checks, manufacturer families and suffixes, the description's limit, controller and
 * channel counts, and a real library that is not found.
 */
#include "capi/adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "fake_capi.h"
#include "lib/text_source.h"
#include "tests/support/private_machine.h"

namespace vorlund::capi {
namespace {

// A language file that shows which (group, number) each text came from.
class TaggedTexts final : public lib::TextSource {
  public:
    // Group 37, number 1 and German text T give "37/1:T"; a text that carries no such prefix did
    // not come from this source.
    std::string text(int group, int number, std::string_view german) const override {
        return std::to_string(group) + "/" + std::to_string(number) + ":" + std::string(german);
    }
    bool active() const override { return true; }
};

const std::string kNotInstalled = "37/1:CAPI 2.0 ist nicht installiert!";
const std::string kWrongAdapter =
    "37/2:Dieses Programm funktioniert nur mit ISDN-Karten von AVM, SciTel und PrimuX.";
const std::string kCaption = "0/1:Fehler";

class AdapterTest : public ::testing::Test {
  protected:
    // One controller with two B channels, an adapter that identifies; each test changes single
    // answers from there.
    AdapterTest() { capi.set_controllers(1, 2); }

    AdapterResult identify(LoadResult load = {LoadStatus::loaded, {}}) {
        return identify_adapter(load, capi, texts);
    }
    AdapterInfo identified() {
        AdapterResult result = identify();
        // A wrong alternative fails the expectation and yields a default object, so std::get never
        // throws and the test goes on.
        EXPECT_TRUE(std::holds_alternative<AdapterInfo>(result));
        return std::holds_alternative<AdapterInfo>(result) ? std::get<AdapterInfo>(result)
                                                           : AdapterInfo{};
    }
    AdapterFailure failure(LoadResult load = {LoadStatus::loaded, {}}) {
        AdapterResult result = identify(load);
        EXPECT_TRUE(std::holds_alternative<AdapterFailure>(result));
        return std::holds_alternative<AdapterFailure>(result) ? std::get<AdapterFailure>(result)
                                                              : AdapterFailure{};
    }

    vorlund::testing::PrivateMachine machine;
    TaggedTexts texts;
    testing::FakeCapi capi;
};

TEST_F(AdapterTest, LoadFailuresKeepTheirOwnTexts) {
    const AdapterFailure missing = failure({LoadStatus::not_found, {}});
    EXPECT_EQ(missing.message, kNotInstalled);
    EXPECT_EQ(missing.caption, kCaption);
    EXPECT_FALSE(missing.open_help);

    // Not language strings: passed on word for word.
    const AdapterFailure unloadable =
        failure({LoadStatus::load_failed, "CAPI kann nicht geladen werden (LoadLibrary())"});
    EXPECT_EQ(unloadable.message, "CAPI kann nicht geladen werden (LoadLibrary())");
    EXPECT_EQ(unloadable.caption, kCaption);
    const AdapterFailure entry =
        failure({LoadStatus::entry_point_missing,
                 "DLL-Funktion CAPI_GET_MESSSAGE konnte nicht geladen werden."});
    EXPECT_EQ(entry.message, "DLL-Funktion CAPI_GET_MESSSAGE konnte nicht geladen werden.");
}

TEST_F(AdapterTest, OnlyAnInstalledCapiOfVersionTwoPointZeroIsAccepted) {
    // A non-zero installation status and, below, a failing version call both end at the
    // not-installed text; each field is set back before the next case.
    capi.installed = 0x1009;
    EXPECT_EQ(failure().message, kNotInstalled);
    capi.installed = kCapiOk;

    capi.version_result = 0x1009;
    EXPECT_EQ(failure().message, kNotInstalled);
    capi.version_result = kCapiOk;

    for (const CapiVersion refused :
         {CapiVersion{2, 1, 0, 0}, CapiVersion{1, 1, 0, 0}, CapiVersion{3, 0, 0, 0}}) {
        capi.version = refused;
        const AdapterFailure f = failure();
        EXPECT_EQ(f.message, kNotInstalled);
        EXPECT_FALSE(f.open_help);
    }
    // Only the low 16 bits of each number count.
    capi.version = {0x10002, 0x30000, 0x31, 0x12};
    // 0x10002 and 0x30000 keep 2 and 0, so 2.0 passes; the driver bytes 0x31 and 0x12 are written
    // nibble by nibble as V3.112.
    EXPECT_EQ(identified().description, "AVM Berlin Capi 2.0 (V3.112)");
}

struct FamilyCase {
    std::string manufacturer;
    TraceFormat format;
    std::string description;
};

TEST_F(AdapterTest, ManufacturerDecidesTraceFormatAndVersionSuffix) {
    // The non-AVM families write the same driver bytes in decimal, 0x31 and 0x12 as V49.18; AVM
    // and unnamed makers keep V3.112.
    const FamilyCase cases[] = {
        // AVM and everything not named below: nibble-wise driver version.
        {"AVM Berlin", TraceFormat::avm, "AVM Berlin Capi 2.0 (V3.112)"},
        {"Berkom GmbH", TraceFormat::scb, "Berkom GmbH Capi 2.0 (V49.18)"},
        {"Gerdes AG", TraceFormat::avm, "Gerdes AG Capi 2.0 (V49.18)"},
        {"Formula-n", TraceFormat::avm, "Formula-n Capi 2.0 (V49.18)"},
        // Berkom wins over the others; the names are matched with their case.
        {"Gerdes for Berkom", TraceFormat::scb, "Gerdes for Berkom Capi 2.0 (V49.18)"},
        // In capitals only: accepted as a supported card, but not a family.
        {"FORMULA ISDN", TraceFormat::avm, "FORMULA ISDN Capi 2.0 (V3.112)"},
        {"berkom", TraceFormat::avm, "berkom Capi 2.0 (V3.112)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manufacturer);
        capi.manufacturer = c.manufacturer;
        const AdapterInfo info = identified();
        EXPECT_EQ(info.trace_format, c.format);
        EXPECT_EQ(info.description, c.description);
    }
}

TEST_F(AdapterTest, UnsupportedManufacturerOpensTheHelp) {
    // An empty name or one with no supported maker gives the wrong-adapter text, the only failure
    // here that opens the help.
    for (const std::string manufacturer : {"", "Eicon Networks", "Teles AG"}) {
        capi.manufacturer = manufacturer;
        const AdapterFailure f = failure();
        EXPECT_EQ(f.message, kWrongAdapter);
        EXPECT_EQ(f.caption, kCaption);
        EXPECT_TRUE(f.open_help);
    }
    // The version suffix is searched too ("Capi" holds no name), and the
    // search ignores case: "Avm" counts.
    capi.manufacturer = "Avm compatible";
    EXPECT_EQ(identified().trace_format, TraceFormat::avm);
}

TEST_F(AdapterTest, DescriptionIsCutToNinetyNineCharacters) {
    // The longest string CAPI reports still gets its whole suffix.
    capi.manufacturer = "AVM " + std::string(60, 'x');
    EXPECT_EQ(identified().description, capi.manufacturer + " Capi 2.0 (V3.112)");
    // A driver that reports more is cut, never overrun.
    capi.manufacturer = "AVM " + std::string(95, 'x');
    EXPECT_EQ(identified().description, capi.manufacturer);
    capi.manufacturer = "AVM " + std::string(200, 'x');
    EXPECT_EQ(identified().description, capi.manufacturer.substr(0, 99));
}

TEST_F(AdapterTest, ControllersAreCappedAtTwentyTwoButAllChannelsCount) {
    // Thirty controllers of two channels, controller 23 with 30: the count stops at 22, but the
    // sum covers all thirty, 29 * 2 + 30 = 88.
    capi.set_controllers(30, 2);
    capi.profiles[23] = testing::FakeCapi::profile(0, 30);
    const AdapterInfo info = identified();
    EXPECT_EQ(info.controller_count, 22);
    EXPECT_EQ(info.total_b_channels, 29 * 2 + 30);
    for (int c = 1; c <= 22; ++c) {
        EXPECT_EQ(info.b_channels[static_cast<std::size_t>(c)], 2) << c;
    }
}

TEST_F(AdapterTest, ChannelCountsPerController) {
    capi.set_controllers(3, 2);
    capi.profiles[2] = testing::FakeCapi::profile(0, 30);  // a primary rate interface
    capi.profiles.erase(3);                                // unreadable: no channels
    const AdapterInfo info = identified();
    // b_channels is indexed from 1; index 4 lies past the three controllers and stays 0, and the
    // sum is 2 + 30 + 0 = 32.
    EXPECT_EQ(info.controller_count, 3);
    EXPECT_EQ(info.b_channels[1], 2);
    EXPECT_EQ(info.b_channels[2], 30);
    EXPECT_EQ(info.b_channels[3], 0);
    EXPECT_EQ(info.b_channels[4], 0);
    EXPECT_EQ(info.total_b_channels, 32);

    // Without the general profile nothing can be counted.
    capi.profiles.erase(0);
    EXPECT_EQ(failure().message, kNotInstalled);
}

TEST_F(AdapterTest, MissingLibraryIsReportedAsNotInstalledAndLeftUnloaded) {
    // The real library, a search that finds nothing and the plain German texts, so the messages
    // carry no group and number tags.
    CapiLibrary library;
    LibrarySearch nowhere;
    nowhere.current_dir = machine.dir("empty").string();
    const AdapterResult result = identify_adapter(library, nowhere, lib::GermanTexts{});
    ASSERT_TRUE(std::holds_alternative<AdapterFailure>(result));
    EXPECT_EQ(std::get<AdapterFailure>(result).message, "CAPI 2.0 ist nicht installiert!");
    EXPECT_EQ(std::get<AdapterFailure>(result).caption, "Fehler");
    EXPECT_FALSE(library.loaded());
}

}  // namespace
}  // namespace vorlund::capi

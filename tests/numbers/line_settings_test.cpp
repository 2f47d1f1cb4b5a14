/*
 * Tests LineSettings, which reads outside-line digits, the internal number length, own numbers,
 * the call limit, the voice-call wait and text-message routes from ini files in a data directory.
 * The directory is passed as a string ending in a separator, and the files are built in a
 * PrivateMachine whose clock the tests advance to check how long read values stay cached. Table
 * tests make a fresh machine and LineSettings per case, so one case's cached values cannot answer
 * for the next. The last test feeds random bytes to every reader and checks only the bounds of
 * what comes back.
 */
#include "numbers/line_settings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/private_machine.h"

namespace vorlund::numbers {
namespace {

class LineSettingsTest : public ::testing::Test {
  protected:
    // Puts text under the machine's data directory, the same directory that dir names with a
    // trailing slash.
    void write(std::string_view name, std::string_view text) {
        pm.write(pm.dir("data") / name, text);
    }

    testing::PrivateMachine pm;
    // Members are built in declaration order, so pm exists before settings takes pm.machine().
    LineSettings settings{pm.machine()};
    std::string dir = pm.dir("data").string() + "/";
};

TEST_F(LineSettingsTest, OutsideLineDigits) {
    // Amt alone gives both digits, and Amt_in or Amt_out overrides one side. Section and key match
    // in any letter case, and blanks around '=' and quotes are dropped. An empty value or a key in
    // another section gives '\0'.
    const struct {
        std::string sms_ini;
        char in;
        char out;
    } cases[] = {
        {"[Telefon]\r\nAmt=0\r\n", '0', '0'},
        {"[Telefon]\r\nAmt=0\r\nAmt_in=9\r\n", '9', '0'},
        {"[Telefon]\r\nAmt_in=9\r\nAmt_out=0\r\n", '9', '0'},
        {"[telefon]\nAMT = \"8\"\n", '8', '8'},
        {"[Telefon]\r\nAmt=\r\n", '\0', '\0'},
        {"[Other]\r\nAmt=5\r\n", '\0', '\0'},
    };
    for (const auto& c : cases) {
        // A fresh machine per case, so a digit cached from the previous case's sms.ini cannot be
        // returned.
        testing::PrivateMachine fresh;
        LineSettings own{fresh.machine()};
        fresh.write(fresh.dir("data") / "sms.ini", c.sms_ini);
        const std::string data = fresh.dir("data").string() + "/";
        EXPECT_EQ(own.SERVICE_GetAmtIn(data, false), c.in) << c.sms_ini;
        EXPECT_EQ(own.SERVICE_GetAmtOut(data, false), c.out) << c.sms_ini;
    }
}

TEST_F(LineSettingsTest, MissingFileGatewayFileAndLetterCase) {
    // Before any file exists, both digits read as '\0'.
    EXPECT_EQ(settings.SERVICE_GetAmtIn(dir, false), '\0');
    EXPECT_EQ(settings.SERVICE_GetAmtOut(dir, false), '\0');

    // The file names differ from sms.ini and gateway.ini in letter case, yet both are found.
    write("SMS.INI", "[Telefon]\r\nAmt=0\r\n");
    write("Gateway.Ini", "[Telefon]\r\nAmt=7\r\n");
    // Another file is read at once, whatever the cache holds.
    EXPECT_EQ(settings.SERVICE_GetAmtIn(dir, true), '7');
    EXPECT_EQ(settings.SERVICE_GetAmtOut(dir, true), '7');
    // A directory ending in a backslash is accepted like one ending in a slash.
    EXPECT_EQ(settings.SERVICE_GetAmtIn(pm.dir("data").string() + "\\", false), '0');
}

TEST_F(LineSettingsTest, OutsideLineCacheExpiresAfterThirtySeconds) {
    pm.clock.set_tick_count(0xFFFF'0000u);  // across the tick count's wrap
    write("sms.ini", "[Telefon]\r\nAmt=9\r\nintern_len=3\r\n");
    EXPECT_EQ(settings.SERVICE_GetAmtIn(dir, false), '9');
    EXPECT_EQ(settings.SERVICE_GetAmtOut(dir, false), '9');
    EXPECT_EQ(settings.SERVICE_GetInternMaxlength(dir, false), 3);

    // The rewrite is not seen while the cache holds. At 29,999 ms the old values stay, and the
    // 30,000th ms brings the new ones.
    write("sms.ini", "[Telefon]\r\nAmt=5\r\nintern_len=4\r\n");
    pm.clock.advance_ms(29'999);
    EXPECT_EQ(settings.SERVICE_GetAmtIn(dir, false), '9');
    EXPECT_EQ(settings.SERVICE_GetAmtOut(dir, false), '9');
    EXPECT_EQ(settings.SERVICE_GetInternMaxlength(dir, false), 3);
    pm.clock.advance_ms(1);
    EXPECT_EQ(settings.SERVICE_GetAmtIn(dir, false), '5');
    EXPECT_EQ(settings.SERVICE_GetAmtOut(dir, false), '5');
    EXPECT_EQ(settings.SERVICE_GetInternMaxlength(dir, false), 4);

    std::string number = "0301234";
    // The current outside digit '5' is put in front, so "0301234" becomes "50301234".
    EXPECT_TRUE(settings.SERVICE_InsertAmtsholung(number, dir, false));
    EXPECT_EQ(number, "50301234");
}

TEST_F(LineSettingsTest, InsertWithoutDigitLeavesTheNumber) {
    std::string number = "0301234";
    // With no sms.ini there is no digit, yet the call still reports success and leaves the number
    // as it was.
    EXPECT_TRUE(settings.SERVICE_InsertAmtsholung(number, dir, false));
    EXPECT_EQ(number, "0301234");
}

TEST_F(LineSettingsTest, InternMaxlengthValues) {
    // Leading digits are read and the rest ignored. No digits, an empty value or a missing key
    // give 0, and a minus sign is kept. Of "1234567890123" only the first nine digits count,
    // giving 123456789.
    const struct {
        std::string value;
        int expected;
    } cases[] = {
        {"intern_len=3", 3},
        {"intern_len=12abc", 12},
        {"intern_len=abc", 0},
        {"intern_len=", 0},
        {"intern_len=-2", -2},
        {"", 0},
        {"intern_len=1234567890123", 123456789},
    };
    for (const auto& c : cases) {
        testing::PrivateMachine fresh;
        LineSettings own{fresh.machine()};
        fresh.write(fresh.dir("data") / "sms.ini", "[Telefon]\r\n" + c.value + "\r\n");
        EXPECT_EQ(own.SERVICE_GetInternMaxlength(fresh.dir("data").string() + "/", false),
                  c.expected)
            << c.value;
    }
}

TEST_F(LineSettingsTest, OwnNumbers) {
    // Entries are separated by blanks, and "n:" ties a number to line n. An entry with no prefix
    // serves every line. "x:555" and the bare "2:" never appear in any result.
    write("capi.ini", "[CAPI]\r\nEigeneMSN=1:111  2:222 333 2:444 x:555 2:\r\n");
    const struct {
        int line;
        int occurrence;
        bool found;
        std::string number;
    } cases[] = {
        {1, 0, true, "111"}, {1, 1, true, "333"}, {1, 2, false, ""},
        {2, 0, true, "222"}, {2, 1, true, "333"}, {2, 2, true, "444"},
        {2, 3, false, ""},   {3, 0, true, "333"}, {3, -1, false, ""},
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows that a miss empties the output.
        std::string number = "stale";
        EXPECT_EQ(settings.SERVICE_GetOwnMSN(number, c.line, c.occurrence, "capi.ini", dir),
                  c.found)
            << c.line << " " << c.occurrence;
        EXPECT_EQ(number, c.number) << c.line << " " << c.occurrence;
    }
}

// The own-number cache differs from the sms.ini one. At exactly 30,000 ms the old number is still
// returned, and only one more millisecond brings the new one.
TEST_F(LineSettingsTest, OwnNumberCacheExpiresAfterMoreThanThirtySeconds) {
    write("capi.ini", "[CAPI]\r\nEigeneMSN=111\r\n");
    std::string number;
    EXPECT_TRUE(settings.SERVICE_GetOwnMSN(number, 1, 0, "capi.ini", dir));
    write("capi.ini", "[CAPI]\r\nEigeneMSN=999\r\n");
    pm.clock.advance_ms(30'000);
    EXPECT_TRUE(settings.SERVICE_GetOwnMSN(number, 1, 0, "capi.ini", dir));
    EXPECT_EQ(number, "111");
    pm.clock.advance_ms(1);
    EXPECT_TRUE(settings.SERVICE_GetOwnMSN(number, 1, 0, "capi.ini", dir));
    EXPECT_EQ(number, "999");
}

TEST_F(LineSettingsTest, CallLimitAndVoiceCallWait) {
    // These two readers take a full file path, not a directory. A missing file gives false and 40.
    const std::string file = (pm.dir("data") / "vox.ini").string();
    EXPECT_FALSE(settings.SERVICE_GetCallLimit(file));
    EXPECT_EQ(settings.SERVICE_VoiceCallWait(file), 40);

    write("vox.ini", "[capi]\r\nCallLimit=1\r\n[Common]\r\nvoicecallwait=12\r\n");
    // The defaults read from the missing file stay cached for sixty seconds: 59,999 ms later they
    // still hold, and at 60,000 ms the new file is read.
    pm.clock.advance_ms(59'999);
    EXPECT_FALSE(settings.SERVICE_GetCallLimit(file));
    EXPECT_EQ(settings.SERVICE_VoiceCallWait(file), 40);
    pm.clock.advance_ms(1);
    EXPECT_TRUE(settings.SERVICE_GetCallLimit(file));
    EXPECT_EQ(settings.SERVICE_VoiceCallWait(file), 12);

    // A CallLimit of "0x" reads false, while empty or "ja" reads true. A voice-call wait of -5
    // gives 0, a value too big for 16 bits gives 65535, and "abc" falls back to 40.
    const struct {
        std::string text;
        bool limit;
        std::uint16_t wait;
    } cases[] = {
        {"[Capi]\r\nCallLimit=0x\r\n[common]\r\nvoicecallwait=-5\r\n", false, 0},
        {"[Capi]\r\nCallLimit=\r\n[common]\r\nvoicecallwait=99999999999\r\n", true, 65535},
        {"[Capi]\r\nCallLimit=ja\r\n[common]\r\nvoicecallwait=abc\r\n", true, 40},
    };
    for (const auto& c : cases) {
        write("vox.ini", c.text);
        // Each case waits a full sixty seconds, so the rewritten vox.ini is read.
        pm.clock.advance_ms(60'000);
        EXPECT_EQ(settings.SERVICE_GetCallLimit(file), c.limit) << c.text;
        EXPECT_EQ(settings.SERVICE_VoiceCallWait(file), c.wait) << c.text;
    }
}

TEST_F(LineSettingsTest, TextMessageRoutes) {
    // Sets outside digit 0, a default service name, an empty GSM port and an HTTP user.
    write("sms.ini",
          "[Telefon]\r\nAmt=0\r\nSMSDefault=Other service\r\n[GSM]\r\nPort=\r\n"
          "[HTTP]\r\nUSER=me\r\n");
    // Maps number prefixes, some in "+" form, to service names.
    write("smsc.ini",
          "[Dienste]\r\n49171=T-D1\r\n491712=UCP special\r\n+49172=GSM modem\r\n"
          "0173=HTTP gateway\r\n44=Xtra\r\n");
    // A national number is matched after its leading 0 becomes 49 and blanks are dropped, and the
    // longest prefix wins. For example, "004917121" picks 491712 over 49171. The service name is
    // filled in even when the route is none. An empty or unmatched number takes the SMSDefault
    // name and the other route.
    const struct {
        std::string number;
        int route;
        std::string service;
    } cases[] = {
        {"0171 1234", kSmsRouteT, "T-D1"},
        {"004917121", kSmsRouteU, "UCP special"},
        {"+491712", kSmsRouteU, "UCP special"},
        {"01721234", kSmsRouteNone, "GSM modem"},  // no GSM port
        {"01731234", kSmsRouteHttp, "HTTP gateway"},
        {"0044123", kSmsRouteNone, "Xtra"},
        {"0301234", kSmsRouteOther, "Other service"},
        {"", kSmsRouteOther, "Other service"},
    };
    for (const auto& c : cases) {
        std::string service;
        char digit = 'x';
        EXPECT_EQ(settings.SERVICE_GetSMSService(0, c.number, service, digit, dir), c.route)
            << c.number;
        EXPECT_EQ(service, c.service) << c.number;
        // Every call hands back the outside digit '0' from Amt.
        EXPECT_EQ(digit, '0');
    }

    // The new sms.ini has a GSM port but no Amt and no SMSDefault. smsc.ini still maps 0172 to the
    // GSM modem.
    write("sms.ini", "[GSM]\r\nPort=/dev/ttyUSB0\r\n");
    pm.clock.advance_ms(30'001);
    std::string service;
    char digit = 'x';
    EXPECT_EQ(settings.SERVICE_GetSMSService(0, "01721234", service, digit, dir), kSmsRouteGsm);
    EXPECT_EQ(digit, '\0');
    // With no SMSDefault, an unmatched number gets no route and an empty service name.
    EXPECT_EQ(settings.SERVICE_GetSMSService(0, "0301234", service, digit, dir), kSmsRouteNone);
    EXPECT_EQ(service, "");
}

TEST_F(LineSettingsTest, GarbageFilesAreReadSafely) {
    // A fixed seed makes every run see the same bytes.
    std::mt19937 random(99);
    for (int round = 0; round < 30; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 4000), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        // Some rounds with recognisable sections and keys among the garbage.
        if (round % 2 == 0) {
            // Even rounds wrap the garbage in a Telefon Amt line and a Dienste key line, so the
            // parsers reach values and keys made of random bytes.
            bytes = "[Telefon]\nAmt=" + bytes + "\n[Dienste]\n" + bytes + "=" + bytes + "\n";
        }
        write("sms.ini", bytes);
        write("smsc.ini", bytes);
        write("capi.ini", "[CAPI]\nEigeneMSN=" + bytes);
        // 61 seconds pass the thirty- and sixty-second cache windows, so every file is read again.
        pm.clock.advance_ms(61'000);
        settings.SERVICE_GetAmtIn(dir, false);
        settings.SERVICE_GetAmtOut(dir, false);
        settings.SERVICE_GetInternMaxlength(dir, false);
        std::string text;
        char digit = 0;
        // Whatever the bytes, the route stays at most 5. An own number, when one is found, is
        // never empty and never holds a blank.
        EXPECT_LE(settings.SERVICE_GetSMSService(0, bytes.substr(0, 40), text, digit, dir), 5);
        for (int line = 0; line < 3; ++line) {
            if (settings.SERVICE_GetOwnMSN(text, line, 0, "capi.ini", dir)) {
                EXPECT_FALSE(text.empty());
                EXPECT_EQ(text.find(' '), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace vorlund::numbers

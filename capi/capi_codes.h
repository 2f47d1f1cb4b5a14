/*
 * Byte values for the command and subcommand fields of CAPI 2.0 messages; the connection answers a
 * received kInd and counts any other subcommand as a confirmation.
 */
#pragma once

#include <cstdint>

namespace vorlund::capi {

// Command codes of CAPI 2.0 messages.
constexpr std::uint8_t kAlert = 0x01;
constexpr std::uint8_t kConnect = 0x02;
constexpr std::uint8_t kConnectActive = 0x03;
constexpr std::uint8_t kDisconnect = 0x04;
constexpr std::uint8_t kListen = 0x05;
constexpr std::uint8_t kInfo = 0x08;
constexpr std::uint8_t kSelectBProtocol = 0x41;
constexpr std::uint8_t kFacility = 0x80;
constexpr std::uint8_t kConnectB3 = 0x82;
constexpr std::uint8_t kConnectB3Active = 0x83;
constexpr std::uint8_t kDisconnectB3 = 0x84;
constexpr std::uint8_t kDataB3 = 0x86;
constexpr std::uint8_t kResetB3 = 0x87;
constexpr std::uint8_t kConnectB3T90Active = 0x88;
constexpr std::uint8_t kManufacturer = 0xFF;

// Subcommand codes.
constexpr std::uint8_t kReq = 0x80;
// kConf answers a kReq and kResp answers a kInd, as the CAPI 2.0 standard pairs them.
constexpr std::uint8_t kConf = 0x81;
constexpr std::uint8_t kInd = 0x82;
constexpr std::uint8_t kResp = 0x83;

}  // namespace vorlund::capi

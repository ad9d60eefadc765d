// TEMPORARY: moved into msg.h before the last commit.
#pragma once
#include <string>
#include <string_view>
namespace vantorel::msg {
// Service port `port` is no port number from 1 to 65535; names ProgramConfigFile.
std::string ErrorServicePortInvalid(std::string_view port);
}  // namespace vantorel::msg

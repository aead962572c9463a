#ifndef IO_HOST_WINDOWS_TEXT_WINDOWS_H_
#define IO_HOST_WINDOWS_TEXT_WINDOWS_H_

#include <optional>
#include <string>
#include <string_view>

// The Windows host keeps text the user typed (the command line, so the file names) as UTF-8
// in the layer's byte strings, and hands it to the system as UTF-16. TypedTextToCp866
// (console_host.h) is defined here too.
namespace io::host {

// `text` as UTF-16; nothing when it is not valid UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view text);

// `text` as UTF-16, each byte that does not decode as U+FFFD.
std::wstring WideFromUtf8Lossy(std::string_view text);

// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace io::host

#endif  // IO_HOST_WINDOWS_TEXT_WINDOWS_H_

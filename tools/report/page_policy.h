// page_policy.h - the Content-Security-Policy of the report pages.
//
// A page runs its own inline script and style sheet and nothing else: the
// policy allows those two by the SHA-256 of their text, images from data:
// addresses, and no other source of anything, so that a value of a run
// that found its way into the page as markup could neither run nor fetch.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vora_page {

// The SHA-256 digest of bytes.
std::array<uint8_t, 32> sha256(std::string_view bytes);

// Bytes in base64 with padding, as a policy's hash source writes them.
std::string base64(const uint8_t *bytes, size_t size);

// The policy for a page whose <script> and <style> elements hold exactly
// script_text and style_text.
std::string content_security_policy(std::string_view script_text, std::string_view style_text);

} // namespace vora_page

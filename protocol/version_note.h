#pragma once
// Embeds the program's four-part version into its executable, where FileVersion finds it.
// Include it in exactly one source file of a program.

#ifndef ORVANE_VERSION_TEXT
#error "ORVANE_VERSION_TEXT must be defined by the build"
#endif

namespace {

[[gnu::used, gnu::section(".orvane_version")]] const char kOrvaneVersionNote[] =
    "ORVANE_VERSION=" ORVANE_VERSION_TEXT;

}  // namespace

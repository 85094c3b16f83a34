#pragma once

// Registers the shell's built-in resources (images, the program's English translation). The
// program and every test that builds a main window call it before the first use; calling it
// again does nothing.
void InitShellResources();

// The maker's site behind the logo.
extern const char kMakerSite[];

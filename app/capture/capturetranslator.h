#pragma once

// The English texts of the capture and plotting windows (curve window, its plot and dialogs,
// the FFT analysis). The main window's language switch calls Load beside the other parts'
// loaders; installing or removing the translation makes Qt send a language change to every
// widget, on which the windows set their texts again. GUI thread only.
class CaptureTranslator
{
public:
    // 1 English; any other value the Chinese source texts.
    static void Load(int language);
    // The language last loaded; 0 before the first call.
    static int Language();

private:
    CaptureTranslator() = delete;
};

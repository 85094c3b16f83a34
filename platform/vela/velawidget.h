#pragma once

// The window kit's own language. Its texts are Chinese at the source; English comes from the
// kit's translation, installed into the application. Installing or removing it makes Qt send
// a language change to every widget, on which the kit's widgets set their texts again.
// GUI thread only.
class VelaWidget
{
public:
    // 1 English; any other value the Chinese source texts.
    static void loadLanguage(int language);
    // The language last loaded; 0 before the first call.
    static int Language();

private:
    VelaWidget() = delete;
};

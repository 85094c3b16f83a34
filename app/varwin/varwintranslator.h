#pragma once

// The English texts of the variable windows. The main window's language switch calls Load
// beside the other libraries' loaders; installing or removing the translation makes Qt send a
// language change to every widget, on which the forms set their texts again. GUI thread only.
class VarwinTranslator
{
public:
    // 1 English; any other value the Chinese source texts.
    static void Load(int language);
    // The language last loaded; 0 before the first call.
    static int Language();

private:
    VarwinTranslator() = delete;
};

#pragma once

// The kinds of dockable form; a form's "type" in the project file.
enum FormType {
    FORM_NAVIGATOR = 0,
    FORM_CUSTOM_VARS = 1,
    FORM_CODE_VARS = 2,
    FORM_RUN_LOG = 3,
    FORM_RTT_TERMINAL = 4,
    FORM_RTT_DATA = 5,
    FORM_REGISTERS = 6,
    FORM_VALUE = 7,
    FORM_CURVE = 8,
    FORM_TRIGGER = 9,
    FORM_RECORDER = 10,
    FORM_PARAMETER = 11,
    FORM_MOTOR = 12,
    FORM_REGISTER_VARS = 13,
    FORM_NONE = 14 // a form base that no kind has claimed yet
};

// 0 <= type < 14.
bool IsValidFormType(int type);
// 3 <= type < 13: the forms that live on tab pages.
bool IsPagedFormType(int type);
// 4, 5 and 7..12: the forms whose variables the engine reads.
bool IsWatchFormType(int type);

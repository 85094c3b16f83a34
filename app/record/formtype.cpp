/*
 * Sorts form numbers into groups; two tests rely on the order of FormType, the watch test names
 * its members.
 */
#include "formtype.h"

bool IsValidFormType(int type)
{
    // As unsigned, -1 wraps to 4294967295, so one comparison covers both ends.
    return unsigned(type) < unsigned(FORM_NONE);
}

bool IsPagedFormType(int type)
{
    return type >= FORM_RUN_LOG && type < FORM_REGISTER_VARS;
}

bool IsWatchFormType(int type)
{
    switch (type) {
    case FORM_RTT_TERMINAL:
    case FORM_RTT_DATA:
    case FORM_VALUE:
    case FORM_CURVE:
    case FORM_TRIGGER:
    case FORM_RECORDER:
    case FORM_PARAMETER:
    case FORM_MOTOR:
        return true;
    default:
        return false;
    }
}

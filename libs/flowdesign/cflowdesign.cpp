/*
 * Gives CFlowDesign its defaulted constructor and destructor inside the library.
 */
#include "cflowdesign.h"

CFlowDesign::CFlowDesign() = default;
CFlowDesign::~CFlowDesign() = default;

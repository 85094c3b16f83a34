#pragma once

#include "flowdesign_global.h"

// The library's entry class; it holds nothing and does nothing.
class FLOWDESIGN_EXPORT CFlowDesign
{
public:
    CFlowDesign();
    ~CFlowDesign();
    CFlowDesign(const CFlowDesign&) = default;
    CFlowDesign& operator=(const CFlowDesign&) = default;
};

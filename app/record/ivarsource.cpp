#include "ivarsource.h"

IVarSource::~IVarSource() = default;

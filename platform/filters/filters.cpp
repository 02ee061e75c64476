#include "filters/filters.h"

void RegisterBuiltInFilters(ClassRegistry&) {}

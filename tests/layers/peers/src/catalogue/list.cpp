#include "catalogue/list.h"
#include "listbox/icon_cache.h"

#pragma once
#include "app/dialog.h"

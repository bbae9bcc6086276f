#include "protocol/tag_result.h"

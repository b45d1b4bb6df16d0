/*
 * Defines the destructor out of line; deletion through ICoreServices reaches the derived core.
 */
#include "ICoreServices.h"

ICoreServices::~ICoreServices() = default;

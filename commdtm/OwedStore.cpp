#include "OwedStore.h"

OwedStore::~OwedStore() = default;

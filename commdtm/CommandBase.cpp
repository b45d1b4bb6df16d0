/*
 * Holds the virtual destructor's definition, so deleting through the base is complete.
 */
#include "CommandBase.h"

CommandBase::~CommandBase() = default;

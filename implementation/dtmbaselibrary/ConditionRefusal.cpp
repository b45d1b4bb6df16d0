/*
 * Joins the condition's name with the state machine's name for the numeric state and throws the
 * result as one exception.
 */
#include "ConditionRefusal.h"

#include "BaseException.h"
#include "DTMStateMachine.h"

namespace {
constexpr WORD kRejectedByStateMachine = 525;
}

void ThrowConditionRefusal(const _bstr_t& location, const _bstr_t& conditionName, LONG state)
{
    throw CBaseException(location, kRejectedByStateMachine,
                         conditionName + L" [State:" + CDTMStateMachine::GetStateName(state) + L"]");
}

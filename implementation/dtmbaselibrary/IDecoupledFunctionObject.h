// A piece of work that runs on a thread of its own: a heap object that
// carries its own arguments; the thread that runs it deletes it.
#pragma once

class IDecoupledFunctionObject {
public:
    virtual ~IDecoupledFunctionObject() = default;
    virtual void Execute() = 0;
};

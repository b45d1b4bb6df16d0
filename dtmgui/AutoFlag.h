// A flag that is true exactly while a scope runs (the controller's busy
// flag): construction sets it, destruction clears it, also when an
// exception leaves the scope.
#pragma once

class CAutoFlag {
public:
    explicit CAutoFlag(bool* flag);
    virtual ~CAutoFlag();
    CAutoFlag(const CAutoFlag&) = delete;
    CAutoFlag& operator=(const CAutoFlag&) = delete;

private:
    bool* m_flag;
};

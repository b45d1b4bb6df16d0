// Page 850: changes the password of the operator level in force (offered
// at level "S" only). The new password, typed twice, is stored as a salted
// hash in the settings document, where the operator page checks it at the
// next login. "Stored" is reported only when the document was written.
//
// Neither field is ever sent back in view data; both are registered with
// the logger as values to mask when they arrive.
#pragma once

#include "AbstractView.h"

#include <mutex>

class ComPasswordView : public AbstractView {
public:
    static constexpr LONG kViewId = 850;

    explicit ComPasswordView(ViewManager& views);
    ~ComPasswordView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // Empties both fields.
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

private:
    std::mutex m_lock;
    _bstr_t m_newPassword;
    _bstr_t m_confirmation;
};

// Page 200: the device DTMs that the frame holds below the channel, one row
// each: the child's caption and its bus address (1 to 255). The addresses
// live in the children; the page reads and writes them through the
// children's bus information.
//
// Apply writes only the rows that were changed, and a row takes the new
// address as read only when the child holds it afterwards. The page lists
// at most kMaxRows children.
#pragma once

#include "AbstractView.h"

#include <mutex>
#include <vector>

class DeviceTableView : public AbstractView {
public:
    static constexpr LONG kViewId = 200;
    static constexpr std::size_t kMaxRows = 256;

    explicit DeviceTableView(ViewManager& views);
    ~DeviceTableView() override;

    bool UpdateViewData() override;
    // "DeviceAddress<i>" of an existing row; the text is kept as typed and
    // checked at apply.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    // Writes the changed rows, then publishes the data set. An address that
    // is not a number from 1 to 255 is written nowhere; the rows after it
    // are still written. The user is told of every row that was not written
    // (a text that is no address, or a child that kept its own), by row and
    // text, in one message. The read that follows shows what the children
    // hold.
    void Commit() override;
    _bstr_t GetAppLayout() override;

private:
    struct Row {
        _bstr_t systemTag;
        _bstr_t read;
        _bstr_t edited;
    };
    // The children below the channel, at most kMaxRows.
    std::vector<_bstr_t> ReadChildren();
    static _bstr_t Tag(std::size_t row);

    std::mutex m_lock;
    std::vector<Row> m_rows;
    std::size_t m_rowCount = 0;
};

// Helpers of the DTM base tests: a logger that records, a status service
// with settable values, and the tables the state machine must carry, read
// from the test data.
#pragma once

#include "IDTMStatus.h"
#include "Logger.h"

#include "tests/support/StatusFakes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dtmtest {

// Installs itself as the CLogger instance for as long as it lives and puts the previous one back
// when destroyed. Nested recorders must therefore go in reverse order of creation, or a destroyed
// one would be reinstated.
class RecordingLogger : public CLogger {
public:
    RecordingLogger() : m_previous(CLogger::ReplaceInstance(this)) {}
    ~RecordingLogger() override { CLogger::ReplaceInstance(m_previous); }

    struct Entry {
        int level;
        std::wstring name;
        std::wstring location;
        std::wstring message;
        std::wstring details;
    };
    // Returns a copy taken under the lock, so a test can walk the entries while other threads go
    // on logging. AtLevel and Messages build on this copy and take no lock of their own.
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<Entry> AtLevel(int level)
    {
        std::vector<Entry> out;
        for (auto& e : Entries())
            if (e.level == level)
                out.push_back(e);
        return out;
    }
    std::vector<std::wstring> Messages(int level)
    {
        std::vector<std::wstring> out;
        for (auto& e : AtLevel(level))
            out.push_back(e.message);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

    bool WriteRaw(const _bstr_t&) override { return true; }
    // Leaves out the first argument and stores the four texts as strings of the entry's own. The
    // lock is needed because code under test may log from several threads.
    bool Write(int, int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({level, name.str(), location.str(), message.str(), details.str()});
        return true;
    }
    // Goes through Write with 0 for the argument that Write ignores, so entries from both calls
    // look the same.
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        return Write(0, level, name, location, message, details);
    }
    bool Configure(const _bstr_t&) override { return true; }

private:
    CLogger* m_previous;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// A status service whose values the test sets.
using FakeStatus = testsupport::FakeStatus;

// The documented tables (tests/dtmbase/data/dtm_tables.txt).
struct Tables {
    std::map<int, std::wstring> stateNames;
    std::map<int, std::set<int>> transitions;
    struct Condition {
        std::wstring name;
        std::set<int> allowedStates;
    };
    std::map<int, Condition> incoming;
    std::map<int, Condition> outgoing;
    std::vector<std::wstring> classifications;
};

// Turns a comma-separated list into a set: "3,1,3" gives {1, 3}, while "-" or an empty text gives
// an empty set. An item that does not start with a number makes std::stoi throw.
inline std::set<int> ParseList(const std::string& text)
{
    std::set<int> out;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ','))
        if (!item.empty() && item != "-")
            out.insert(std::stoi(item));
    return out;
}

// Widens each char on its own without decoding, so the text has to be plain ASCII.
inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline const Tables& DocumentedTables()
{
    // The static is filled on the first call and shared by later ones. EXPECT_TRUE does not stop
    // the reading, so without the file the tables stay empty.
    static const Tables tables = [] {
        Tables t;
        std::ifstream in(DTMBASE_TEST_DATA "/dtm_tables.txt");
        EXPECT_TRUE(in.good()) << "missing " DTMBASE_TEST_DATA "/dtm_tables.txt";
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::stringstream s(line);
            std::string kind, a, b, c;
            // Fields are split at whitespace, so a name cannot contain a blank. "transition 2 1,3"
            // sets transitions[2] to {1, 3}; a field left out stays empty and ParseList then gives
            // an empty set.
            s >> kind >> a >> b >> c;
            if (kind == "state")
                t.stateNames[std::stoi(a)] = Wide(b);
            else if (kind == "transition")
                t.transitions[std::stoi(a)] = ParseList(b);
            else if (kind == "incoming")
                t.incoming[std::stoi(a)] = {Wide(b), ParseList(c)};
            else if (kind == "outgoing")
                t.outgoing[std::stoi(a)] = {Wide(b), ParseList(c)};
            else if (kind == "classification")
                t.classifications.push_back(Wide(a));
        }
        return t;
    }();
    return tables;
}

} // namespace dtmtest

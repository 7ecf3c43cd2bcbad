#pragma once
// The per-object state stream. The owner of a networked object writes the state of
// each observed component when the stream is due; the other clients read it back in
// the same order. A read of the wrong type or past the end fails the reader; the
// client then counts the message as bad and the component should ignore it.
#include <cstddef>

#include "engine/net/value.hpp"

namespace engine::net {

// Where a received remote call or state message came from.
struct MessageInfo {
    int sender = 0;             // actor number
    double sentServerTime = 0;  // on the server clock, seconds
};

class StateWriter {
public:
    template <typename T>
    void Write(const T& v) {
        values_.push_back(ToValue(v));
    }
    ValueArray& Values() { return values_; }

private:
    ValueArray values_;
};

class StateReader {
public:
    explicit StateReader(const ValueArray& values) : values_(values) {}
    template <typename T>
    bool Read(T& out) {
        if (failed_ || next_ >= values_.size() || !FromValue(values_[next_], out)) {
            failed_ = true;
            return false;
        }
        ++next_;
        return true;
    }
    template <typename T>
    T Read() {
        T out{};
        Read(out);
        return out;
    }
    bool Failed() const { return failed_; }
    size_t Remaining() const { return values_.size() - next_; }

private:
    const ValueArray& values_;
    size_t next_ = 0;
    bool failed_ = false;
};

// Implemented by components whose state a NetworkObject streams (NetworkObject::Observe).
class StateObserver {
public:
    virtual ~StateObserver() = default;
    virtual void WriteState(StateWriter& writer) = 0;
    virtual void ReadState(StateReader& reader, const MessageInfo& info) = 0;
};

}  // namespace engine::net

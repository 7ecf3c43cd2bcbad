#pragma once
// The values the room service carries in remote-call arguments, properties and
// state streams: null, bool, byte, int, float, string, 2D and 3D vectors, int
// array, byte array, array and table (string keys). Equality is exact: a byte 1
// is not an int 1, so matching on expected properties never guesses.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/math.hpp"

namespace engine::net {

class Value;
using ValueArray = std::vector<Value>;
using Table = std::map<std::string, Value>;

enum class ValueType : uint8_t {
    Null,
    Bool,
    Byte,
    Int,
    Float,
    String,
    Vec2,
    Vec3,
    IntArray,
    ByteArray,
    Array,
    Table,
};

const char* ValueTypeName(ValueType type);

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(uint8_t b) : data_(b) {}
    Value(int32_t i) : data_(i) {}
    Value(float f) : data_(f) {}
    Value(double d) : data_(static_cast<float>(d)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Vec2 v) : data_(v) {}
    Value(Vec3 v) : data_(v) {}
    Value(std::vector<int32_t> a) : data_(std::move(a)) {}
    Value(std::vector<uint8_t> a) : data_(std::move(a)) {}
    Value(ValueArray a) : data_(std::move(a)) {}
    Value(Table t);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    ValueType Type() const { return static_cast<ValueType>(data_.index()); }
    bool IsNull() const { return Type() == ValueType::Null; }

    // The held value when it has exactly type T, else nullptr.
    template <typename T>
    const T* As() const {
        if constexpr (std::is_same_v<T, Table>) {
            auto* box = std::get_if<TableBox>(&data_);
            return box ? box->table.get() : nullptr;
        } else {
            return std::get_if<T>(&data_);
        }
    }
    template <typename T>
    T* As() {
        return const_cast<T*>(std::as_const(*this).template As<T>());
    }
    template <typename T>
    T Or(T fallback) const {
        const T* v = As<T>();
        return v ? *v : fallback;
    }

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    // A table holds values, so it is boxed to keep Value complete where std::map needs it.
    struct TableBox {
        std::unique_ptr<Table> table;
    };
    std::variant<std::monostate, bool, uint8_t, int32_t, float, std::string, Vec2, Vec3,
                 std::vector<int32_t>, std::vector<uint8_t>, ValueArray, TableBox>
        data_;
};

// A readable form for logs and test failures.
std::string ToString(const Value& value);
std::string ToString(const Table& table);

// --- conversions between C++ argument types and values

template <typename T>
struct ValueTraits;

#define DUEL_NET_PLAIN_TRAIT(T)                          \
    template <>                                          \
    struct ValueTraits<T> {                              \
        static Value To(const T& v) { return Value(v); } \
        static bool From(const Value& v, T& out) {       \
            if (const T* p = v.As<T>()) {                \
                out = *p;                                \
                return true;                             \
            }                                            \
            return false;                                \
        }                                                \
    }
DUEL_NET_PLAIN_TRAIT(bool);
DUEL_NET_PLAIN_TRAIT(uint8_t);
DUEL_NET_PLAIN_TRAIT(int32_t);
DUEL_NET_PLAIN_TRAIT(float);
DUEL_NET_PLAIN_TRAIT(std::string);
DUEL_NET_PLAIN_TRAIT(Vec2);
DUEL_NET_PLAIN_TRAIT(Vec3);
DUEL_NET_PLAIN_TRAIT(std::vector<int32_t>);
DUEL_NET_PLAIN_TRAIT(std::vector<uint8_t>);
DUEL_NET_PLAIN_TRAIT(ValueArray);
DUEL_NET_PLAIN_TRAIT(Table);
#undef DUEL_NET_PLAIN_TRAIT

template <>
struct ValueTraits<Value> {
    static Value To(const Value& v) { return v; }
    static bool From(const Value& v, Value& out) {
        out = v;
        return true;
    }
};

// Enumerations travel as their underlying type: one-byte enums as bytes, the rest as ints.
template <typename T>
requires std::is_enum_v<T>
struct ValueTraits<T> {
    using Wire = std::conditional_t<sizeof(T) == 1, uint8_t, int32_t>;
    static Value To(const T& v) { return Value(static_cast<Wire>(v)); }
    static bool From(const Value& v, T& out) {
        const Wire* p = v.As<Wire>();
        if (!p) return false;
        out = static_cast<T>(*p);
        return true;
    }
};

template <typename T>
Value ToValue(const T& v) {
    return ValueTraits<T>::To(v);
}
inline Value ToValue(const char* s) {
    return Value(s);
}

template <typename T>
bool FromValue(const Value& v, T& out) {
    return ValueTraits<T>::From(v, out);
}

}  // namespace engine::net

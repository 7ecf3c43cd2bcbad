/*
 * Implements copying, moving, comparing and printing for Value, a variant whose index doubles as
 * its ValueType, so the enum and the variant's alternatives must keep the same order. Tables sit
 * behind a unique_ptr and therefore take their own path in copying and comparison, while the other
 * types go through std::visit. Nested arrays and tables are handled by recursion through these
 * same functions.
 */
#include "engine/net/value.hpp"

#include <fmt/format.h>

namespace engine::net {

const char* ValueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null:
            return "null";
        case ValueType::Bool:
            return "bool";
        case ValueType::Byte:
            return "byte";
        case ValueType::Int:
            return "int";
        case ValueType::Float:
            return "float";
        case ValueType::String:
            return "string";
        case ValueType::Vec2:
            return "vector2";
        case ValueType::Vec3:
            return "vector3";
        case ValueType::IntArray:
            return "int array";
        case ValueType::ByteArray:
            return "byte array";
        case ValueType::Array:
            return "array";
        case ValueType::Table:
            return "table";
    }
    // Reached only by a number outside the enum; with no default case, compilers can warn when a
    // new enumerator is left out.
    return "?";
}

Value::Value(Table t) : data_(TableBox{std::make_unique<Table>(std::move(t))}) {}

Value::Value(const Value& other) {
    *this = other;
}

// A moved-from table keeps its type but has no map behind it, so assign to it before reading it
// again.
Value::Value(Value&& other) noexcept : data_(std::move(other.data_)) {}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    // Copies the map itself, so the two values share nothing and changing one leaves the other
    // alone.
    if (const auto* box = std::get_if<TableBox>(&other.data_))
        data_ = TableBox{std::make_unique<Table>(*box->table)};
    else
        std::visit(
            [this](const auto& v) {
                // The visitor is compiled for each alternative, and TableBox cannot be copied, so
                // its branch has to vanish at compile time.
                if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, TableBox>) data_ = v;
            },
            other.data_);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    data_ = std::move(other.data_);
    return *this;
}

Value::~Value() = default;

bool Value::operator==(const Value& other) const {
    // Differing types end it here, so byte 1 and int 1 are unequal, and the std::get calls below
    // cannot throw.
    if (data_.index() != other.data_.index()) return false;
    // Compares the maps' contents; comparing the pointers would make every copy unequal to its
    // source.
    if (const auto* box = std::get_if<TableBox>(&data_))
        return *box->table == *std::get<TableBox>(other.data_).table;
    return std::visit(
        [&other](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, TableBox>) {
                return false;  // handled above
            } else {
                return a == std::get<T>(other.data_);
            }
        },
        data_);
}

namespace {
template <typename Seq>
std::string JoinElements(const Seq& seq) {
    std::string out;
    for (const auto& e : seq) {
        // An empty result marks the first element, which works because each element prints at
        // least one character, even an empty string, which prints its quotes.
        if (!out.empty()) out += ", ";
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Value>)
            out += ToString(e);
        else
            out += std::to_string(static_cast<int>(e));
    }
    return out;
}
}  // namespace

// Each As result is dereferenced unchecked because the case has already fixed the held type.
// Suffixes keep numbers apart: byte 1 prints as 1b, int 1 as 1, float 1.5 as 1.5f.
std::string ToString(const Value& value) {
    switch (value.Type()) {
        case ValueType::Null:
            return "null";
        case ValueType::Bool:
            return *value.As<bool>() ? "true" : "false";
        case ValueType::Byte:
            return fmt::format("{}b", *value.As<uint8_t>());
        case ValueType::Int:
            return std::to_string(*value.As<int32_t>());
        case ValueType::Float:
            return fmt::format("{}f", *value.As<float>());
        case ValueType::String:
            return fmt::format("\"{}\"", *value.As<std::string>());
        case ValueType::Vec2: {
            Vec2 v = *value.As<Vec2>();
            return fmt::format("({}, {})", v.x, v.y);
        }
        case ValueType::Vec3: {
            Vec3 v = *value.As<Vec3>();
            return fmt::format("({}, {}, {})", v.x, v.y, v.z);
        }
        case ValueType::IntArray:
            return "int[" + JoinElements(*value.As<std::vector<int32_t>>()) + "]";
        case ValueType::ByteArray:
            // Only the length is printed, so three bytes give bytes[3].
            return fmt::format("bytes[{}]", value.As<std::vector<uint8_t>>()->size());
        case ValueType::Array:
            return "[" + JoinElements(*value.As<ValueArray>()) + "]";
        case ValueType::Table:
            return ToString(*value.As<Table>());
    }
    return "?";
}

std::string ToString(const Table& table) {
    std::string out = "{";
    for (const auto& [key, v] : table) {
        // The opening brace already counts as one character, so a longer string means an entry
        // came before. Keys follow map order, giving text such as {"a": 1b, "b": null}.
        if (out.size() > 1) out += ", ";
        out += "\"" + key + "\": " + ToString(v);
    }
    return out + "}";
}

}  // namespace engine::net

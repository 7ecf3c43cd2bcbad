/*
 * Turns an animation controller's JSON document into an immutable AnimatorController that is
 * shared by pointer. Load answers from a per-thread cache or reads the file and hands it to Parse,
 * which fills a new controller through ControllerParser and rejects it when no layer ends up with
 * a state. The parser reads parameters, then clips, then layers, because states and transitions
 * store indexes into the lists filled before them. A bad entry is usually logged and dropped,
 * while some bad optional fields only fall back to a default.
 */
#include "engine/anim/animator_controller.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "engine/core/log.hpp"
#include "engine/core/resources.hpp"

namespace engine {
namespace {
using json = nlohmann::json;

// Works as the 'from' of a transition that may start in any state. ReadState refuses it as a state
// name, so the two meanings cannot collide.
constexpr std::string_view kAnyState = "*";

// Reads one controller document. Every problem is one log line naming the file
// and the entry; the entry is skipped and the rest still loads, so a typo in one
// transition does not leave a fighter without animation.
class ControllerParser {
public:
    ControllerParser(const std::string& path, AnimatorController& out) : path_(path), out_(out) {}

    // The order matters: ReadState looks clips up by name and takes over their loop flag, and
    // ParseCondition needs each parameter's index and type. With layers read first, those lookups
    // would find nothing. Missing parameters or clips are accepted, but without a non-empty
    // 'layers' array nothing is playable and Parse ends up returning null.
    void Parse(const json& doc) {
        if (!doc.is_object()) return Error("the document is not a JSON object");
        if (doc.contains("parameters")) ParseParameters(doc["parameters"]);
        if (doc.contains("clips")) ParseClips(doc["clips"]);
        const json* layers = Member(doc, "layers");
        if (!layers || !layers->is_array() || layers->empty())
            return Error("'layers' must be a non-empty array");
        for (size_t i = 0; i < layers->size(); ++i)
            ParseLayer((*layers)[i], i);
    }

private:
    // Returns void, which lets void readers write 'return Error(...)' and bool readers 'return
    // Error(...), false', where the comma operator logs first and then yields false. The format
    // string is checked against its arguments at compile time.
    template <typename... Args>
    void Error(fmt::format_string<Args...> f, Args&&... args) {
        Log::Error("animation '{}': {}", path_, fmt::format(f, std::forward<Args>(args)...));
    }

    // Gives null for an absent key, so callers can tell "not given" from "given but wrong". The
    // pointer refers into the document and is valid only as long as that document is.
    static const json* Member(const json& object, const char* key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    // The bound is float's range, not double's, because callers narrow the result to float: 1e300
    // is a finite double but is refused here. `out` may already be overwritten when this returns
    // false, so use it only on success.
    static bool FiniteNumber(const json& j, double& out) {
        if (!j.is_number()) return false;
        out = j.get<double>();
        return std::isfinite(out) && std::fabs(out) <= std::numeric_limits<float>::max();
    }

    // Unsigned values are tested first because is_number_integer is also true for them, and
    // reading a huge one as int64_t would wrap. 3000000000 is refused because it exceeds
    // 2147483647. 2.0 is refused too, since the JSON library stores it as a float.
    static bool IntNumber(const json& j, int& out) {
        if (j.is_number_unsigned()) {
            auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
            out = static_cast<int>(v);
            return true;
        }
        if (!j.is_number_integer()) return false;
        auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(v);
        return true;
    }

    // A missing value and one of the wrong type both become the empty string, so a caller's single
    // empty() check covers both.
    static std::string Text(const json* j) {
        return j && j->is_string() ? j->get<std::string>() : "";
    }

    // --- parameters

    void ParseParameters(const json& list) {
        if (!list.is_array()) return Error("'parameters' must be an array");
        for (const json& entry : list) {
            AnimatorParameter p;
            if (ReadParameter(entry, p)) out_.parameters.push_back(std::move(p));
        }
    }

    // Returns false when the entry must be dropped; `p` may then be half filled and is discarded
    // by the caller.
    bool ReadParameter(const json& entry, AnimatorParameter& p) {
        if (!entry.is_object()) return Error("a parameter is not an object"), false;
        p.name = Text(Member(entry, "name"));
        if (p.name.empty()) return Error("a parameter has no name"), false;
        // The first declaration wins. Names have to be unique because conditions find their
        // parameter by name and keep only its index.
        if (out_.FindParameter(p.name) >= 0)
            return Error("parameter '{}' is declared twice", p.name), false;
        std::string type = Text(Member(entry, "type"));
        const json* def = Member(entry, "default");
        double number = 0;
        if (type == "int") {
            p.type = AnimatorParameterType::Int;
            if (def && !IntNumber(*def, p.intValue))
                return Error("parameter '{}': the default is not an int", p.name), false;
        } else if (type == "float") {
            p.type = AnimatorParameterType::Float;
            // `number` stays 0 when no default is given, so the parameter starts at 0. An integer
            // such as 2 is accepted here as well, while an int parameter refuses 2.0.
            if (def && !FiniteNumber(*def, number))
                return Error("parameter '{}': the default is not a number", p.name), false;
            p.floatValue = static_cast<float>(number);
        } else if (type == "bool") {
            p.type = AnimatorParameterType::Bool;
            if (def && !def->is_boolean())
                return Error("parameter '{}': the default is not true or false", p.name), false;
            p.boolValue = def && def->get<bool>();
        } else {
            return Error("parameter '{}': type must be int, float or bool", p.name), false;
        }
        return true;
    }

    // --- clips

    void ParseClips(const json& clips) {
        // The position of a clip in out_.clips becomes its identity, since states store that
        // index. The list must not be reordered or shortened once layers have been read.
        if (!clips.is_object()) return Error("'clips' must be an object of named clips");
        for (auto it = clips.begin(); it != clips.end(); ++it) {
            AnimationClip clip;
            clip.name = it.key();
            if (ReadClip(it.value(), clip)) out_.clips.push_back(std::move(clip));
        }
    }

    // Only a bad entry or length rejects the whole clip. Faults in its loop flag, frames, offsets
    // or events are logged and the clip is still kept, with whatever could be read.
    bool ReadClip(const json& entry, AnimationClip& clip) {
        if (!entry.is_object()) return Error("clip '{}' is not an object", clip.name), false;
        double length = 0;
        const json* lengthJson = Member(entry, "length");
        if (!lengthJson || !FiniteNumber(*lengthJson, length) || length <= 0)
            return Error("clip '{}': 'length' must be a number of seconds above 0", clip.name),
                   false;
        // Has to be set before the keys are read: ReadKeyTime checks times against it and
        // ReadFrames divides it among the frames.
        clip.length = static_cast<float>(length);
        if (const json* loop = Member(entry, "loop")) {
            // A value that is not a boolean is logged and then counts as false.
            if (!loop->is_boolean()) Error("clip '{}': 'loop' must be true or false", clip.name);
            clip.loop = loop->is_boolean() && loop->get<bool>();
        }
        if (const json* frames = Member(entry, "frames")) ReadFrames(*frames, clip);
        if (const json* offsets = Member(entry, "offsets")) ReadOffsets(*offsets, clip);
        if (const json* events = Member(entry, "events")) ReadEvents(*events, clip);
        return true;
    }

    // Logs its own error, so callers just skip the key on false. `time` is written only on
    // success.
    bool ReadKeyTime(const json& key, const AnimationClip& clip, float& time) {
        double t = 0;
        const json* tj = Member(key, "time");
        if (!tj || !FiniteNumber(*tj, t) || t < 0 || t > clip.length) {
            Error("clip '{}': a key needs a 'time' between 0 and the length", clip.name);
            return false;
        }
        time = static_cast<float>(t);
        return true;
    }

    void ReadFrames(const json& frames, AnimationClip& clip) {
        if (!frames.is_array()) return Error("clip '{}': 'frames' must be an array", clip.name);
        // Plain names are spread evenly over the pass; objects give their own time.
        const float spacing = clip.length / static_cast<float>(std::max<size_t>(frames.size(), 1));
        // With a length of 0.8 and four plain names the spacing is 0.2, giving times 0, 0.2, 0.4
        // and 0.6. The index counts entries in the document, so an object or a skipped entry still
        // uses up its slot and later names do not move. The max() above keeps an empty list from
        // dividing by zero.
        for (size_t i = 0; i < frames.size(); ++i) {
            const json& f = frames[i];
            SpriteKey key;
            if (f.is_string()) {
                key.time = spacing * static_cast<float>(i);
                key.sprite = f.get<std::string>();
            } else if (f.is_object() && ReadKeyTime(f, clip, key.time)) {
                key.sprite = Text(Member(f, "sprite"));
                if (key.sprite.empty()) {
                    Error("clip '{}': frame {} has no 'sprite'", clip.name, i);
                    continue;
                }
            } else {
                // Also reached by an object whose time was refused. ReadKeyTime has already logged
                // that case, so only entries of the wrong type are reported here.
                if (!f.is_object())
                    Error("clip '{}': frame {} is neither a name nor an object", clip.name, i);
                continue;
            }
            clip.frames.push_back(std::move(key));
        }
        // Objects may give times in any order, so the keys are sorted by time here. The stable
        // sort keeps keys with equal times in document order.
        std::stable_sort(clip.frames.begin(), clip.frames.end(),
                         [](const SpriteKey& a, const SpriteKey& b) { return a.time < b.time; });
    }

    void ReadOffsets(const json& offsets, AnimationClip& clip) {
        if (!offsets.is_array()) return Error("clip '{}': 'offsets' must be an array", clip.name);
        for (const json& o : offsets) {
            OffsetKey key;
            if (!o.is_object()) {
                Error("clip '{}': an offset key is not an object", clip.name);
                continue;
            }
            if (!ReadKeyTime(o, clip, key.time)) continue;
            double x = 0, y = 0;
            const json* xj = Member(o, "x");
            const json* yj = Member(o, "y");
            // A missing x or y counts as 0, so a key may move along one axis only. One that is
            // present but not a number drops the whole key.
            if ((xj && !FiniteNumber(*xj, x)) || (yj && !FiniteNumber(*yj, y))) {
                Error("clip '{}': offset 'x' and 'y' must be numbers", clip.name);
                continue;
            }
            key.offset = {static_cast<float>(x), static_cast<float>(y)};
            clip.offsets.push_back(key);
        }
        std::stable_sort(clip.offsets.begin(), clip.offsets.end(),
                         [](const OffsetKey& a, const OffsetKey& b) { return a.time < b.time; });
    }

    void ReadEvents(const json& events, AnimationClip& clip) {
        if (!events.is_array()) return Error("clip '{}': 'events' must be an array", clip.name);
        for (const json& e : events) {
            ClipEvent event;
            if (ReadEvent(e, clip, event)) clip.events.push_back(std::move(event));
        }
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const ClipEvent& a, const ClipEvent& b) { return a.at < b.at; });
    }

    // 'at' is a fraction of the pass from 0 to 1, unlike the 'time' of frames and offsets, which
    // is checked against the clip's length.
    bool ReadEvent(const json& e, const AnimationClip& clip, ClipEvent& event) {
        if (!e.is_object()) return Error("clip '{}': an event is not an object", clip.name), false;
        event.function = Text(Member(e, "function"));
        if (event.function.empty())
            return Error("clip '{}': an event has no 'function'", clip.name), false;
        double at = 0;
        const json* atJson = Member(e, "at");
        if (!atJson || !FiniteNumber(*atJson, at) || at < 0 || at > 1)
            return Error("clip '{}': event '{}' needs 'at' between 0 and 1", clip.name,
                         event.function),
                   false;
        event.at = static_cast<float>(at);
        if (const json* arg = Member(e, "arg")) {
            int i = 0;
            double d = 0;
            // The way the number is written picks the type: 3 becomes an int argument and 3.0 a
            // float. An integer too large for int is not a JSON float either, so it falls through
            // to the error and drops the event instead of being rounded.
            if (IntNumber(*arg, i))
                event.arg = AnimEventArg(i);
            else if (arg->is_number_float() && FiniteNumber(*arg, d))
                event.arg = AnimEventArg(static_cast<float>(d));
            else if (arg->is_string())
                event.arg = AnimEventArg(arg->get<std::string>());
            else
                return Error(
                           "clip '{}': event '{}' has an 'arg' that is not an int, float or "
                           "string",
                           clip.name, event.function),
                       false;
        }
        return true;
    }

    // --- layers, states, transitions

    int FindClip(std::string_view name) const {
        // A linear search that runs only while loading. -1 means no such clip, which is also what
        // ReadState keeps for a state whose clip name is unknown.
        for (size_t i = 0; i < out_.clips.size(); ++i)
            if (out_.clips[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // States come first because the default and the transitions are resolved by name against
    // layer.states. A transition may therefore point to a state declared later in the list.
    void ParseLayer(const json& entry, size_t index) {
        AnimatorLayer layer;
        layer.name = fmt::format("Layer {}", index);
        // A broken layer is kept empty so that later layers keep their numbers.
        if (!entry.is_object()) {
            Error("layer {} is not an object", index);
            out_.layers.push_back(std::move(layer));
            return;
        }
        if (std::string name = Text(Member(entry, "name")); !name.empty()) layer.name = name;
        const json* states = Member(entry, "states");
        // A missing 'states' or one that is not an array leaves the layer empty, which the check
        // below reports. Such a layer is still added to the controller.
        if (states && states->is_array())
            for (const json& s : *states)
                ReadState(s, layer);
        if (layer.states.empty()) Error("layer '{}' has no usable state", layer.name);

        if (const json* def = Member(entry, "default")) {
            int found = layer.FindState(Text(def));
            if (found < 0)
                Error("layer '{}': default state '{}' does not exist", layer.name, Text(def));
            // An unknown name gives -1, which max() raises to 0, so the layer falls back to its
            // first state.
            layer.defaultState = std::max(found, 0);
        }
        if (const json* transitions = Member(entry, "transitions")) {
            if (!transitions->is_array())
                Error("layer '{}': 'transitions' must be an array", layer.name);
            else
                for (const json& t : *transitions)
                    ReadTransition(t, layer);
        }
        out_.layers.push_back(std::move(layer));
    }

    // A state whose name is missing, reserved or already used is dropped. Faults in its clip or
    // speed leave the state in place, so transitions that name it still resolve.
    void ReadState(const json& s, AnimatorLayer& layer) {
        if (!s.is_object()) return Error("layer '{}': a state is not an object", layer.name);
        AnimatorState state;
        state.name = Text(Member(s, "name"));
        if (state.name.empty() || state.name == kAnyState)
            return Error("layer '{}': a state needs a name other than '*'", layer.name);
        if (layer.FindState(state.name) >= 0)
            return Error("layer '{}': state '{}' is declared twice", layer.name, state.name);
        if (const json* clip = Member(s, "clip")) {
            state.clip = FindClip(Text(clip));
            if (state.clip < 0)
                Error("state '{}': clip '{}' does not exist; it plays nothing", state.name,
                      Text(clip));
        }
        // The clip's loop flag is taken first and the state's own 'loop' may then override it, so
        // two states can share a clip and loop differently. Swapping the two steps would let the
        // clip win. A 'loop' on the state that is not a boolean is ignored without a log line.
        if (const AnimationClip* c = out_.ClipOf(state)) state.loop = c->loop;
        if (const json* loop = Member(s, "loop"); loop && loop->is_boolean())
            state.loop = loop->get<bool>();
        // A speed of 0 is allowed. A negative or non-numeric one is logged and the state keeps its
        // initial speed.
        if (const json* speed = Member(s, "speed")) {
            double v = 1;
            if (!FiniteNumber(*speed, v) || v < 0)
                Error("state '{}': 'speed' must be a number of at least 0", state.name);
            else
                state.speed = static_cast<float>(v);
        }
        layer.states.push_back(std::move(state));
    }

    // Anything that cannot be understood in the endpoints, exit time or conditions rejects the
    // whole transition. It is built in `tr` and attached only at the end, so a rejected one leaves
    // no trace in the layer.
    void ReadTransition(const json& t, AnimatorLayer& layer) {
        if (!t.is_object()) return Error("layer '{}': a transition is not an object", layer.name);
        std::string from = Text(Member(t, "from"));
        std::string to = Text(Member(t, "to"));
        AnimatorTransition tr;
        tr.to = layer.FindState(to);
        // -1 can mean either "any state" or "not found", so the check below also compares `from`
        // with '*'. A 'to' of '*' always fails, because no state can bear that name.
        int source = from == kAnyState ? -1 : layer.FindState(from);
        if (tr.to < 0 || (from != kAnyState && source < 0))
            return Error("layer '{}': transition '{}' -> '{}' names a state that does not exist",
                         layer.name, from, to);
        // Negative values are refused because a negative exitTime stands for "no exit time" in the
        // check further down.
        if (const json* exit = Member(t, "exitTime")) {
            double v = 0;
            if (!FiniteNumber(*exit, v) || v < 0)
                return Error("transition '{}' -> '{}': 'exitTime' must be at least 0", from, to);
            tr.exitTime = static_cast<float>(v);
        }
        if (const json* self = Member(t, "self"); self && self->is_boolean())
            tr.toSelf = self->get<bool>();
        if (const json* when = Member(t, "when")) {
            std::vector<std::string> texts;
            if (when->is_string()) texts.push_back(when->get<std::string>());
            // A list item that is not a string becomes empty text, which ParseCondition refuses,
            // so it rejects the transition instead of vanishing from the list.
            if (when->is_array())
                for (const json& c : *when)
                    texts.push_back(Text(&c));
            // An empty list is let through and means the same as no 'when' at all; the transition
            // then needs an exit time. Any other value that yields no text, such as a number or an
            // object, is an error.
            if (texts.empty() && !(when->is_array() && when->empty()))
                return Error("transition '{}' -> '{}': 'when' must be a condition or a list", from,
                             to);
            // One unusable condition discards the transition. Skipping just that condition would
            // leave a transition with fewer requirements, which could be taken when it should not
            // be.
            for (const std::string& text : texts) {
                AnimatorCondition c;
                if (!ParseCondition(text, c))
                    return Error("transition '{}' -> '{}': cannot use condition '{}'", from, to,
                                 text);
                tr.conditions.push_back(c);
            }
        }
        // With neither a condition nor an exit time, nothing would say when the transition is due.
        if (tr.conditions.empty() && tr.exitTime < 0)
            return Error("transition '{}' -> '{}' has neither a condition nor an exit time", from,
                         to);
        // An unknown source has already returned above, so a negative index here can only mean
        // '*'.
        if (source < 0)
            layer.anyState.push_back(std::move(tr));
        else
            layer.states[static_cast<size_t>(source)].transitions.push_back(std::move(tr));
    }

    // "Ground", "!Ground", "Attacks == 3", "Hit != 0", "Speed > 0.1", "Speed < -0.1".
    bool ParseCondition(const std::string& text, AnimatorCondition& c) const {
        // Words are split at white space, so the spaces around an operator are required:
        // "Attacks==3" is a single word, is looked up as a parameter of that name and normally
        // fails. "! Ground" gives two words and is refused as well.
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.size() == 1) {
            bool negated = words[0].starts_with('!');
            // For "!Ground" the substr drops the first character and looks up "Ground". The bare
            // form is meant for bool parameters only, so the name of an int or float parameter on
            // its own is refused.
            c.parameter = out_.FindParameter(std::string_view(words[0]).substr(negated ? 1 : 0));
            c.op = negated ? AnimatorCondition::Op::IsFalse : AnimatorCondition::Op::IsTrue;
            // The index test must stay first, since ParameterType uses the index without checking
            // it.
            return c.parameter >= 0 && ParameterType(c) == AnimatorParameterType::Bool;
        }
        if (words.size() != 3) return false;
        c.parameter = out_.FindParameter(words[0]);
        if (c.parameter < 0) return false;
        const std::string& op = words[1];
        const std::string& value = words[2];
        const char* end = value.data() + value.size();
        if (ParameterType(c) == AnimatorParameterType::Int) {
            if (op == "==")
                c.op = AnimatorCondition::Op::Equals;
            else if (op == "!=")
                c.op = AnimatorCondition::Op::NotEquals;
            else if (op == ">")
                c.op = AnimatorCondition::Op::Greater;
            else if (op == "<")
                c.op = AnimatorCondition::Op::Less;
            else
                return false;
            // The number has to use up the whole word: for "1.5" parsing stops at the dot, so
            // r.ptr differs from `end` and the condition is refused. Values outside the int range
            // come back with an error code.
            auto r = std::from_chars(value.data(), end, c.intValue);
            return r.ec == std::errc() && r.ptr == end;
        }
        if (ParameterType(c) == AnimatorParameterType::Float) {
            // Equality on a float parameter would hinge on rounding; only order is offered.
            if (op == ">")
                c.op = AnimatorCondition::Op::Greater;
            else if (op == "<")
                c.op = AnimatorCondition::Op::Less;
            else
                return false;
            auto r = std::from_chars(value.data(), end, c.floatValue);
            // from_chars also reads words such as "inf" and "nan", so the finite check is needed
            // to keep them out of comparisons.
            return r.ec == std::errc() && r.ptr == end && std::isfinite(c.floatValue);
        }
        // Three words with a bool parameter, such as "Ground == 1", end up here; bools are tested
        // only with the one-word form.
        return false;
    }

    // Precondition: c.parameter is a valid index, so call it only after a successful
    // FindParameter.
    AnimatorParameterType ParameterType(const AnimatorCondition& c) const {
        return out_.parameters[static_cast<size_t>(c.parameter)].type;
    }

    // Both members are references, so the path and the controller must outlive the parser. Parse
    // below uses the parser as a temporary within one statement.
    const std::string& path_;
    AnimatorController& out_;
};
}  // namespace

// Returns the index of the first match, or -1. Transitions and defaultState store such indexes, so
// states must keep their order after loading. An empty name finds nothing in a parsed layer,
// because ReadState refuses unnamed states.
int AnimatorLayer::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// Returns an index, or -1 when the name is unknown. Conditions keep this index, so the parameter
// list must keep its order too.
int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// The controller is writable only inside this function; callers get a pointer to const, which
// makes sharing one between animators possible. `path` is stored in the result and names the
// source in log lines. Returns null when nothing playable came out.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(const json& doc,
                                                                    const std::string& path) {
    auto controller = std::make_shared<AnimatorController>();
    controller->path = path;
    try {
        ControllerParser(path, *controller).Parse(doc);
    } catch (const std::exception& e) {
        // The parser checks types before reading; this is a last guard for data it missed.
        Log::Error("animation '{}': {}", path, e.what());
        // The partly filled controller is dropped, so callers never see the state in which an
        // exception left it.
        return nullptr;
    }
    // One layer with a state is enough. Other layers may be empty, since ParseLayer keeps broken
    // ones to preserve the numbering.
    bool playable = std::any_of(controller->layers.begin(), controller->layers.end(),
                                [](const AnimatorLayer& l) { return !l.states.empty(); });
    if (!playable) {
        Log::Error("animation '{}': no layer has a state; not used", path);
        return nullptr;
    }
    return controller;
}

// The cache is thread_local, so it needs no lock, but two threads loading the same path each get
// their own controller. Entries are never removed here: a controller lives at least as long as its
// thread's cache, and a file changed on disk is not read again by a thread that has already loaded
// it.
std::shared_ptr<const AnimatorController> AnimatorController::Load(const std::string& path) {
    static thread_local std::unordered_map<std::string, std::shared_ptr<const AnimatorController>>
        cache;
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    auto doc = Resources::ReadJson(path);
    if (!doc) return nullptr;
    auto controller = Parse(*doc, path);
    // Only successes are stored. A path that failed is read and parsed again on the next call, and
    // its errors are logged again.
    if (controller) cache.emplace(path, controller);
    return controller;
}

}  // namespace engine

#pragma once
// A receiver of pushed calls from the game server: it has a class name ("Bag",
// "Invite") and exposes operations by name. Screens derive from it next to
// Component, add their operations when created and register with
// SocketServer::AddClassRPC. A handler that is destroyed is never called again.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class RpcHandler {
public:
    // The JSON values of the call's "Parameters", in order.
    using Arguments = std::vector<nlohmann::json>;
    using Operation = std::function<void(const Arguments&)>;

    explicit RpcHandler(std::string className);
    RpcHandler(const RpcHandler&) = delete;
    RpcHandler& operator=(const RpcHandler&) = delete;
    virtual ~RpcHandler();

    const std::string& RpcClassName() const { return className_; }
    void AddRpcOperation(std::string name, Operation operation);
    // Runs the named operation; false when this class has none of that name.
    bool InvokeRpc(std::string_view name, const Arguments& arguments) const;

    // Tests false once the handler has been destroyed.
    std::weak_ptr<const bool> RpcLife() const { return life_; }

private:
    std::string className_;
    std::map<std::string, Operation, std::less<>> operations_;
    std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

}  // namespace game

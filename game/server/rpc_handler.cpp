/*
 * Keeps a table of operations by name and runs one on request, answering false for an unknown
 * name.
 */
#include "game/server/rpc_handler.hpp"

namespace game {

RpcHandler::RpcHandler(std::string className) : className_(std::move(className)) {}

RpcHandler::~RpcHandler() = default;

void RpcHandler::AddRpcOperation(std::string name, Operation operation) {
    // Adding a name again replaces its earlier operation.
    operations_[std::move(name)] = std::move(operation);
}

bool RpcHandler::InvokeRpc(std::string_view name, const Arguments& arguments) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    auto it = operations_.find(name);
    if (it == operations_.end()) return false;
    it->second(arguments);
    return true;
}

}  // namespace game

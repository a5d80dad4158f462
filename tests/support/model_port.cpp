/*
 * Turns the instrument model into the fake port's responder: each written byte goes to the model
 * with its line speed.
 */
#include "model_port.h"

#include <utility>

FakeComm::Responder ModelResponder(InstrumentModel& model, std::function<bool()> listening,
                                   std::function<void(std::optional<Byte>)> answered) {
  // The model is held by reference and must outlive the returned responder.
  return [&model, listening = std::move(listening), answered = std::move(answered)](Byte value,
                                                                                    int speed) -> std::vector<Byte> {
    // While silent, the model never sees the byte and answered is not called.
    if (listening && !listening()) return {};
    const std::optional<Byte> reply = model.Receive(value, speed);
    if (answered) answered(reply);
    if (!reply) return {};
    return {*reply};
  };
}

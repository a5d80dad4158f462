#pragma once
// The instrument model behind a fake port: every byte written reaches the model at the line speed
// in force, and the model's reply, when it gives one, is what arrives on the line.

#include <functional>
#include <optional>

#include "fake_port.h"
#include "instrument_model.h"

// `listening`, when given, makes the instrument silent while it says false: the model neither
// hears the byte nor answers. `answered`, when given, is told the model's answer to every byte it
// heard, std::nullopt for a byte it does not answer.
FakeComm::Responder ModelResponder(InstrumentModel& model, std::function<bool()> listening = {},
                                   std::function<void(std::optional<Byte>)> answered = {});

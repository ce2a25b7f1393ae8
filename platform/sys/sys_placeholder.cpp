// Replaced by the SDL window, input and clock layer.

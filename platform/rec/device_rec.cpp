// The recording graphics device for unit tests; not built yet.

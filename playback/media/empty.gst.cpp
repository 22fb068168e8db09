// Keeps the GStreamer library target non-empty while the backend grows.

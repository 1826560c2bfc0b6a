// The model-service bridge of the device. Node libraries keep it loaded; on this
// machine the model services are registered with the client factory instead, so the
// bridge only has to exist.
extern "C" int ModelBridgeVersion()
{
    return 1;
}

#!/usr/bin/python3
"""Converts a TensorFlow.js graph model (model.json and its weight shards) into ONNX.

    scripts/tfjs-to-onnx.py MODEL.json OUT.onnx

Only the operations that the local detectors' models use are known (CenterNet-MobileNetV3
and MoveNet single pose); any other operation stops the conversion with its name. The
graph keeps TensorFlow's channels-last layout: every convolution and pooling is wrapped in
transposes to ONNX's channels-first layout and back, which ONNX Runtime's graph optimiser
folds away when it loads the model. Weights stored as float16 are widened to float32.

Needs Debian's python3-onnx and python3-numpy.
"""

import base64
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13

TF_TYPES = {
    "DT_FLOAT": (TensorProto.FLOAT, np.float32),
    "DT_INT32": (TensorProto.INT32, np.int32),
    "DT_INT64": (TensorProto.INT64, np.int64),
    "DT_BOOL": (TensorProto.BOOL, np.bool_),
}
NUMPY_OF_MANIFEST = {"float32": np.float32, "int32": np.int32, "bool": np.bool_, "float16": np.float16,
                     "uint8": np.uint8, "uint16": np.uint16}
TO_CHANNELS_FIRST = [0, 3, 1, 2]
TO_CHANNELS_LAST = [0, 2, 3, 1]


class ConversionError(Exception):
    pass


def read_weights(model_json, folder):
    """Every weight of the manifest by name, as numpy arrays of their original type."""
    weights = {}
    for group in model_json["weightsManifest"]:
        data = b"".join(open(os.path.join(folder, path), "rb").read() for path in group["paths"])
        offset = 0
        for spec in group["weights"]:
            shape = [int(d) for d in spec["shape"]]
            count = int(np.prod(shape)) if shape else 1
            quantization = spec.get("quantization")
            stored = NUMPY_OF_MANIFEST[quantization["dtype"] if quantization else spec["dtype"]]
            size = count * np.dtype(stored).itemsize
            if offset + size > len(data):
                raise ConversionError("weight %s lies past the end of its shards" % spec["name"])
            values = np.frombuffer(data, dtype=stored, count=count, offset=offset)
            offset += size
            if quantization and quantization["dtype"] != "float16":
                values = values.astype(np.float32) * quantization["scale"] + quantization["min"]
            weights[spec["name"]] = values.astype(NUMPY_OF_MANIFEST[spec["dtype"]]).reshape(shape)
    return weights


def attr_int(node, name, default=None):
    value = node.get("attr", {}).get(name)
    return int(value["i"]) if value is not None else default


def attr_bool(node, name, default=False):
    value = node.get("attr", {}).get(name)
    return bool(value.get("b", False)) if value is not None else default


def attr_ints(node, name):
    return [int(i) for i in node["attr"][name]["list"].get("i", [])]


def attr_text(node, name):
    return base64.b64decode(node["attr"][name]["s"]).decode()


def attr_texts(node, name):
    return [base64.b64decode(s).decode() for s in node["attr"][name]["list"].get("s", [])]


def attr_type(node, name):
    tf_type = node["attr"][name]["type"]
    if tf_type not in TF_TYPES:
        raise ConversionError("node %s: type %s is not known" % (node["name"], tf_type))
    return TF_TYPES[tf_type][0]


class Converter:
    def __init__(self, model_json, weights):
        self.model = model_json
        self.weights = weights
        self.nodes = []
        self.initializers = {}
        self.counter = 0

    # --- helpers -------------------------------------------------------------------

    def fresh(self, base):
        self.counter += 1
        return "%s__%d" % (base, self.counter)

    def constant(self, base, values):
        name = self.fresh(base)
        self.initializers[name] = numpy_helper.from_array(np.asarray(values), name)
        return name

    def value_of(self, name):
        """The value of a constant input, which the conversion needs to know (axes, shapes)."""
        if name not in self.weights:
            raise ConversionError("input %s must be a constant" % name)
        return self.weights[name]

    def add(self, op, inputs, outputs, **attrs):
        self.nodes.append(helper.make_node(op, inputs, outputs, name=self.fresh(op), **attrs))
        return outputs[0]

    def int64(self, name, base):
        return self.constant(base, self.value_of(name).astype(np.int64))

    @staticmethod
    def data_inputs(node):
        return [i for i in node.get("input", []) if not i.startswith("^")]

    # --- convolutions -------------------------------------------------------------

    def conv(self, node, depthwise):
        inputs = self.data_inputs(node)
        name = node["name"]
        if "data_format" in node.get("attr", {}) and attr_text(node, "data_format") != "NHWC":
            raise ConversionError("node %s: only NHWC convolutions are known" % name)
        kernel = self.value_of(inputs[1])
        if depthwise:  # [h, w, channels, multiplier] -> [channels * multiplier, 1, h, w]
            h, w, channels, multiplier = kernel.shape
            onnx_kernel = kernel.reshape(h, w, channels * multiplier).transpose(2, 0, 1)[:, None, :, :]
            group = channels
        else:  # [h, w, in, out] -> [out, in, h, w]
            onnx_kernel = kernel.transpose(3, 2, 0, 1)
            group = 1
        strides = attr_ints(node, "strides")[1:3]
        dilations = attr_ints(node, "dilations")[1:3]
        padding = attr_text(node, "padding")
        conv_inputs = [self.add("Transpose", [inputs[0]], [self.fresh(name + "_nchw")], perm=TO_CHANNELS_FIRST),
                       self.constant(name + "_kernel", np.ascontiguousarray(onnx_kernel, dtype=np.float32))]
        fused = attr_texts(node, "fused_ops") if "fused_ops" in node.get("attr", {}) else []
        activation = None
        for op in fused:
            if op == "BiasAdd":
                conv_inputs.append(self.constant(name + "_bias", self.value_of(inputs[2]).astype(np.float32)))
            elif op in ("Relu", "Relu6") and activation is None:
                activation = op
            else:
                raise ConversionError("node %s: fused operation %s is not known" % (name, op))
        pad = {"SAME": "SAME_UPPER", "VALID": "VALID"}.get(padding)
        if pad is None:
            raise ConversionError("node %s: padding %s is not known" % (name, padding))
        out = self.add("Conv", conv_inputs, [self.fresh(name + "_conv")], strides=strides, dilations=dilations,
                       group=group, auto_pad=pad, kernel_shape=list(onnx_kernel.shape[2:]))
        if activation == "Relu":
            out = self.add("Relu", [out], [self.fresh(name + "_relu")])
        elif activation == "Relu6":
            out = self.relu6(out, name)
        self.add("Transpose", [out], [name], perm=TO_CHANNELS_LAST)

    def relu6(self, tensor, name, output=None):
        return self.add("Clip", [tensor, self.constant(name + "_lo", np.float32(0)),
                                 self.constant(name + "_hi", np.float32(6))], [output or self.fresh(name + "_relu6")])

    def max_pool(self, node):
        name = node["name"]
        pad = {"SAME": "SAME_UPPER", "VALID": "VALID"}[attr_text(node, "padding")]
        inner = self.add("Transpose", [self.data_inputs(node)[0]], [self.fresh(name + "_nchw")], perm=TO_CHANNELS_FIRST)
        pooled = self.add("MaxPool", [inner], [self.fresh(name + "_pool")], kernel_shape=attr_ints(node, "ksize")[1:3],
                          strides=attr_ints(node, "strides")[1:3], auto_pad=pad)
        self.add("Transpose", [pooled], [name], perm=TO_CHANNELS_LAST)

    # --- everything else ----------------------------------------------------------

    def resize_bilinear(self, node):
        name = node["name"]
        image, size = self.data_inputs(node)
        if attr_bool(node, "align_corners"):
            mode = "align_corners"
        elif attr_bool(node, "half_pixel_centers"):
            mode = "half_pixel"
        else:
            mode = "asymmetric"
        # Sizes of all four axes: batch and channels as they are, height and width as asked.
        shape = self.add("Shape", [image], [self.fresh(name + "_shape")])
        batch = self.add("Slice", [shape, self.constant(name + "_b0", np.array([0], np.int64)),
                                   self.constant(name + "_b1", np.array([1], np.int64))], [self.fresh(name + "_n")])
        channels = self.add("Slice", [shape, self.constant(name + "_c0", np.array([3], np.int64)),
                                      self.constant(name + "_c1", np.array([4], np.int64))], [self.fresh(name + "_c")])
        size64 = self.add("Cast", [size], [self.fresh(name + "_hw")], to=TensorProto.INT64)
        sizes = self.add("Concat", [batch, size64, channels], [self.fresh(name + "_sizes")], axis=0)
        self.add("Resize", [image, "", "", sizes], [name], mode="linear", coordinate_transformation_mode=mode)

    def strided_slice(self, node):
        name = node["name"]
        data, begin, end, strides = self.data_inputs(node)
        for mask in ("ellipsis_mask", "new_axis_mask", "shrink_axis_mask"):
            if attr_int(node, mask, 0) != 0:
                raise ConversionError("node %s: %s is not known" % (name, mask))
        begin, end, strides = (self.value_of(v).astype(np.int64).copy() for v in (begin, end, strides))
        big = np.iinfo(np.int64).max
        for axis in range(len(begin)):
            if attr_int(node, "begin_mask", 0) >> axis & 1:
                begin[axis] = 0 if strides[axis] > 0 else big
            if attr_int(node, "end_mask", 0) >> axis & 1:
                end[axis] = big if strides[axis] > 0 else -big
        self.add("Slice", [data, self.constant(name + "_begin", begin), self.constant(name + "_end", end),
                           self.constant(name + "_axes", np.arange(len(begin), dtype=np.int64)),
                           self.constant(name + "_steps", strides)], [name])

    def unpack(self, node):
        name = node["name"]
        axis = attr_int(node, "axis", 0)
        count = attr_int(node, "num")
        parts = [self.fresh(name + "_part") for _ in range(count)]
        if count == 1:
            parts = [self.data_inputs(node)[0]]
        else:
            self.add("Split", [self.data_inputs(node)[0]], parts, axis=axis)
        axes = self.constant(name + "_axes", np.array([axis], np.int64))
        for k, part in enumerate(parts):
            self.add("Squeeze", [part, axes], [name if k == 0 else "%s:%d" % (name, k)])

    def pack(self, node):
        name = node["name"]
        axis = attr_int(node, "axis", 0)
        axes = self.constant(name + "_axes", np.array([axis], np.int64))
        parts = [self.add("Unsqueeze", [i, axes], [self.fresh(name + "_part")]) for i in self.data_inputs(node)]
        self.add("Concat", parts, [name], axis=axis)

    def convert_node(self, node):
        op = node["op"]
        name = node["name"]
        inputs = self.data_inputs(node)
        if op == "Const":
            value = self.weights.get(name)
            if value is None:
                raise ConversionError("constant %s has no weight" % name)
            self.initializers[name] = numpy_helper.from_array(value, name)
        elif op in ("_FusedConv2D", "Conv2D"):
            self.conv(node, depthwise=False)
        elif op in ("FusedDepthwiseConv2dNative", "DepthwiseConv2dNative"):
            self.conv(node, depthwise=True)
        elif op == "MaxPool":
            self.max_pool(node)
        elif op in ("Add", "AddV2", "Sub", "Mul", "RealDiv", "Equal"):
            onnx_op = {"AddV2": "Add", "RealDiv": "Div"}.get(op, op)
            self.add(onnx_op, inputs, [name])
        elif op == "SquaredDifference":
            diff = self.add("Sub", inputs, [self.fresh(name + "_diff")])
            self.add("Mul", [diff, diff], [name])
        elif op == "FloorDiv":
            # Integer division of the non-negative indices these models divide: the floor
            # and the truncation agree.
            if node["attr"]["T"]["type"] != "DT_INT32":
                raise ConversionError("node %s: only integer FloorDiv is known" % name)
            self.add("Div", inputs, [name])
        elif op == "FloorMod":
            self.add("Mod", inputs, [name], fmod=0)
        elif op in ("Relu", "Sigmoid", "Sqrt", "Identity"):
            self.add(op, inputs, [name])
        elif op == "Relu6":
            self.relu6(inputs[0], name, output=name)
        elif op == "Cast":
            self.add("Cast", inputs, [name], to=attr_type(node, "DstT"))
        elif op == "Mean":
            axes = [int(a) for a in np.atleast_1d(self.value_of(inputs[1]))]
            self.add("ReduceMean", [inputs[0]], [name], axes=axes, keepdims=1 if attr_bool(node, "keep_dims") else 0)
        elif op == "ResizeBilinear":
            self.resize_bilinear(node)
        elif op == "ConcatV2":
            axis = int(self.value_of(inputs[-1]))
            self.add("Concat", inputs[:-1], [name], axis=axis)
        elif op == "Reshape":
            self.add("Reshape", [inputs[0], self.int64(inputs[1], name + "_shape")], [name])
        elif op == "ExpandDims":
            axes = np.atleast_1d(self.value_of(inputs[1])).astype(np.int64)
            self.add("Unsqueeze", [inputs[0], self.constant(name + "_axes", axes)], [name])
        elif op == "Squeeze":
            axes = np.array(attr_ints(node, "squeeze_dims"), np.int64)
            self.add("Squeeze", [inputs[0], self.constant(name + "_axes", axes)], [name])
        elif op == "TopKV2":
            k = self.constant(name + "_k", np.atleast_1d(self.value_of(inputs[1])).astype(np.int64))
            indices = self.fresh(name + "_indices")
            self.add("TopK", [inputs[0], k], [name, indices], axis=-1, largest=1, sorted=1)
            self.add("Cast", [indices], [name + ":1"], to=TensorProto.INT32)
        elif op == "GatherV2":
            if attr_int(node, "batch_dims", 0) != 0:
                raise ConversionError("node %s: batch_dims is not known" % name)
            self.add("Gather", inputs[:2], [name], axis=int(self.value_of(inputs[2])))
        elif op == "GatherNd":
            indices = self.add("Cast", [inputs[1]], [self.fresh(name + "_indices")], to=TensorProto.INT64)
            self.add("GatherND", [inputs[0], indices], [name])
        elif op == "ArgMax":
            indices = self.add("ArgMax", [inputs[0]], [self.fresh(name + "_indices")],
                               axis=int(self.value_of(inputs[1])), keepdims=0)
            self.add("Cast", [indices], [name], to=attr_type(node, "output_type"))
        elif op == "StridedSlice":
            self.strided_slice(node)
        elif op == "Unpack":
            self.unpack(node)
        elif op == "Pack":
            self.pack(node)
        else:
            raise ConversionError("node %s: operation %s is not known" % (name, op))

    def convert(self):
        signature = self.model["signature"]
        graph_inputs = []
        for spec in signature["inputs"].values():
            name = spec["name"].split(":")[0]
            dims = [int(d["size"]) for d in spec["tensorShape"]["dim"]]
            graph_inputs.append(helper.make_tensor_value_info(name, TF_TYPES[spec["dtype"]][0], dims))
        placeholders = {i.name for i in graph_inputs}
        for node in self.model["modelTopology"]["node"]:
            if node["op"] == "Placeholder":
                if node["name"] not in placeholders:
                    raise ConversionError("placeholder %s is not an input of the signature" % node["name"])
                continue
            self.convert_node(node)
        graph_outputs = []
        for key, spec in sorted(signature["outputs"].items()):
            name = spec["name"][:-2] if spec["name"].endswith(":0") else spec["name"]
            dims = [int(d["size"]) for d in spec["tensorShape"]["dim"]]
            graph_outputs.append(helper.make_tensor_value_info(name, TF_TYPES[spec["dtype"]][0], dims))
        # Constants that were only read at conversion time (axes, shapes, kernels before
        # their transposition) are left out.
        used = {i for n in self.nodes for i in n.input}
        initializers = [t for name, t in self.initializers.items() if name in used]
        graph = helper.make_graph(self.nodes, "converted", graph_inputs, graph_outputs, initializer=initializers)
        model = helper.make_model(graph, producer_name="ondrix tfjs-to-onnx",
                                  opset_imports=[helper.make_opsetid("", OPSET)])
        model.ir_version = 8
        onnx.checker.check_model(model)
        return model


def convert_file(json_path, out_path):
    with open(json_path) as f:
        model_json = json.load(f)
    if model_json.get("format") != "graph-model":
        raise ConversionError("%s is not a TensorFlow.js graph model" % json_path)
    weights = read_weights(model_json, os.path.dirname(os.path.abspath(json_path)))
    model = Converter(model_json, weights).convert()
    partial = out_path + ".part"
    onnx.save(model, partial)
    os.replace(partial, out_path)


def main(argv):
    if len(argv) != 3:
        print("usage: %s MODEL.json OUT.onnx" % argv[0], file=sys.stderr)
        return 2
    try:
        convert_file(argv[1], argv[2])
    except (ConversionError, OSError, KeyError, ValueError) as error:
        print("%s: %s: %s" % (argv[0], argv[1], error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

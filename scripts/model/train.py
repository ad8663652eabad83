"""Trains the speech model on labelled mixtures and writes it, quantised,
as the library's generated source.

  train.py --train DIR [--dev DIR] --build BUILD_DIR --out SRC_DIR
           [--smoke] [--seed N]

DIR holds index.csv (file,rate,kind,snr_db,gain_db), NNNNN.wav and
NNNNN.lab (make_training_set.py). The features come from the library
(features.py); the model is fitted in floating point (torch, one thread,
deterministic algorithms, a fixed seed), then trained further with its
weights and activations rounded as the integer inference rounds them, and
written with reference.py's arithmetic, which the library's equals.
"""
import argparse
import concurrent.futures
import csv
import hashlib
import os
import sys
import time

import numpy as np
import torch

import features
import reference
import write_weights

HIDDEN = (16,)
MAX_SHIFT = 14


def load(tool, folder, limit=None, label_ms=32):
    """Per file: (kind, ints [frames, RECORD], soft labels [frames])."""
    with open(os.path.join(folder, "index.csv"), newline="", encoding="ascii") as f:
        rows = sorted(csv.DictReader(f), key=lambda r: r["file"])
    if limit is not None:
        rows = rows[:limit]

    def one(row):
        path = os.path.join(folder, row["file"])
        rate, pcm = features.read_wav(path)
        frames = features.frames_of_pcm(tool, rate, pcm)
        with open(os.path.splitext(path)[0] + ".lab", encoding="ascii") as f:
            labels = features.frame_labels(frames[:, 0], rate, f.read(), label_ms)
        return row["kind"], frames, labels

    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        return list(pool.map(one, rows))


def feature_block(records):
    first = features.FIRST_FEATURE
    return records[:, first:first + features.FEATURES]


class Net(torch.nn.Module):
    """The float model, and the same with reference.py's rounding
    (quantised=True) once shifts are fixed."""

    def __init__(self, sizes):
        super().__init__()
        self.layers = torch.nn.ModuleList(
            torch.nn.Linear(a, b) for a, b in zip(sizes[:-1], sizes[1:]))
        self.shifts = None

    def forward(self, x):
        for n, layer in enumerate(self.layers):
            last = n + 1 == len(self.layers)
            if self.shifts is None:
                x = layer(x)
                if not last:
                    x = torch.relu(x)
                continue
            scale = float(2 ** self.shifts[n])
            w = layer.weight
            wq = w + (torch.clamp(torch.round(w * scale), -127, 127) / scale - w).detach()
            b = layer.bias
            bq = b + (torch.round(b * 256 * scale) / (256 * scale) - b).detach()
            y = x @ wq.T + bq
            yq = torch.floor(y * 256 + 0.5) / 256
            y = y + (yq - y).detach()
            x = torch.clamp(y, 0.0 if not last else -32767 / 256, 32767 / 256)
        return x[:, 0]


def choose_shifts(net):
    shifts = []
    for layer in net.layers:
        m = float(layer.weight.detach().abs().max())
        s = MAX_SHIFT
        while s > 1 and m * 2 ** s > 127:
            s -= 1
        shifts.append(s)
    return shifts


def integer_model(net, mean, scale):
    layers = []
    for layer, s in zip(net.layers, net.shifts):
        w = np.clip(np.round(layer.weight.detach().double().numpy() * 2 ** s), -127, 127)
        b = np.round(layer.bias.detach().double().numpy() * 256 * 2 ** s)
        layers.append((w.astype(np.int64), b.astype(np.int64), s))
    return {"mean": mean, "scale": scale, "layers": layers, "sigmoid": reference.sigmoid_table()}


def fit(net, x, y, epochs, lr, seed, log):
    gen = torch.Generator().manual_seed(seed)
    opt = torch.optim.Adam(net.parameters(), lr=lr)
    loss_fn = torch.nn.BCEWithLogitsLoss()
    batch = 1024
    for epoch in range(epochs):
        order = torch.randperm(len(x), generator=gen)
        total = 0.0
        for i in range(0, len(x), batch):
            idx = order[i:i + batch]
            opt.zero_grad()
            loss = loss_fn(net(x[idx]), y[idx])
            loss.backward()
            opt.step()
            total += float(loss) * len(idx)
        log(f"  epoch {epoch + 1}/{epochs}: loss {total / len(x):.4f}")


def scores(model, sets):
    """Frame scores of p >= 0.5 against labels >= 0.5, over the frames the
    level detector calls voice and over all: (precision, recall, F1) and
    the share of non-speech frames called speech."""
    out = []
    for name, data in sets:
        rec = np.concatenate([r for _, r, _ in data])
        lab = np.concatenate([l for _, _, l in data]) >= 0.5
        p = reference.probabilities_q15(model, feature_block(rec)) >= reference.PROBABILITY_ONE // 2
        level = rec[:, 1] == 1
        for what, dec in (("level", level), ("model", p), ("level+model", level & p)):
            tp = np.sum(dec & lab)
            prec = tp / max(1, np.sum(dec))
            recall = tp / max(1, np.sum(lab))
            f1 = 2 * prec * recall / max(1e-9, prec + recall)
            fa = np.sum(dec & ~lab) / max(1, np.sum(~lab))
            out.append(f"  {name:5s} {what:12s} P {prec:.3f} R {recall:.3f} F1 {f1:.3f} "
                       f"false alarms {fa:.3f}")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--train", required=True)
    ap.add_argument("--dev")
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--epochs", type=int, default=30)
    ap.add_argument("--qat-epochs", type=int, default=10)
    ap.add_argument("--label-ms", type=int, default=32,
                    help="a frame's target: the speech share of the labels of its last MS")
    args = ap.parse_args()
    started = time.time()

    def log(msg):
        print(f"[{time.time() - started:6.1f} s] {msg}", flush=True)

    torch.manual_seed(args.seed)
    torch.use_deterministic_algorithms(True)
    torch.set_num_threads(1)
    tool = features.tool_path(args.build)
    limit = 4 if args.smoke else None
    train = load(tool, args.train, limit, args.label_ms)
    dev = load(tool, args.dev, limit, args.label_ms) if args.dev else []
    rec = np.concatenate([r for _, r, _ in train])
    lab = np.concatenate([l for _, _, l in train])
    f = feature_block(rec)
    log(f"{len(train)} training files, {len(f)} frames, speech {np.mean(lab >= 0.5):.3f}")

    mean = np.round(f.mean(axis=0)).astype(np.int64)
    std = np.maximum(f.std(axis=0), 1.0)
    scale = np.minimum(np.round(4096 * 256 / std), 32767).astype(np.int64)
    x = torch.tensor(reference.normalise(f, mean, scale) / 256.0, dtype=torch.float32)
    y = torch.tensor(lab, dtype=torch.float32)

    sizes = [features.FEATURES, *HIDDEN, 1]
    net = Net(sizes)
    epochs, qat = (1, 1) if args.smoke else (args.epochs, args.qat_epochs)
    log(f"model {sizes}, float training")
    fit(net, x, y, epochs, 3e-3, args.seed, log)
    net.shifts = choose_shifts(net)
    log(f"shifts {net.shifts}, training with the integer rounding")
    fit(net, x, y, qat, 1e-3, args.seed + 1, log)
    model = integer_model(net, mean, scale)

    header = os.path.join(args.out, "model_weights.h")
    source = os.path.join(args.out, "model_weights.cpp")
    what = "smoke" if args.smoke else f"seed {args.seed}"
    os.makedirs(args.out, exist_ok=True)
    write_weights.write(model, header, source, what)
    digest = hashlib.sha256(open(header, "rb").read() + open(source, "rb").read()).hexdigest()
    log(f"wrote {header} and {source} (sha256 {digest[:16]})")
    for line in scores(model, [("train", train)] + ([("dev", dev)] if dev else [])):
        log(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())

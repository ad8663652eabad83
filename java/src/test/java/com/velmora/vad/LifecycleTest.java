package com.velmora.vad;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.Test;

/**
 * The life cycle of Vad and SpeechSegmenter: close, finish and reset; calls
 * from inside a segmenter's own listener; close from another thread while a
 * call is in progress. Every case ends with an exception or a wait, never a
 * dead virtual machine.
 */
public class LifecycleTest {
  private interface Call {
    void on(SpeechSegmenter s);
  }

  /** A named call on a segmenter. */
  private static final class Named {
    final String what;
    final Call call;

    Named(String what, Call call) {
      this.what = what;
      this.call = call;
    }
  }

  private static final String BUSY = Recordings.cError(-4);

  /** Every call that changes a segmenter, close() included. */
  private static final Named[] CHANGING = {
    new Named("process short[]", s -> s.process(new short[320])),
    new Named("process byte[]", s -> s.process(new byte[640], 0, 640)),
    new Named("process float[]", s -> s.process(new float[320])),
    new Named("process direct buffer", s -> s.process(ByteBuffer.allocateDirect(640))),
    new Named("process heap buffer", s -> s.process(ByteBuffer.allocate(640))),
    new Named("finish", SpeechSegmenter::finish),
    new Named("reset", SpeechSegmenter::reset),
    new Named("setAttenuation", s -> s.setAttenuation(12)),
    new Named("setThreshold", s -> s.setThreshold(5)),
    new Named("setHangover", s -> s.setHangover(0)),
    new Named("close", SpeechSegmenter::close),
  };

  private static short[] speech() throws Exception {
    return Recordings.shorts(Recordings.raw(16000, "s16"));
  }

  /** Records the events as text, and runs an action at each. */
  private static final class Events implements SpeechListener {
    final StringBuilder text = new StringBuilder();
    final Runnable action;

    Events(Runnable action) {
      this.action = action;
    }

    @Override
    public void onSpeechStart(long sample) {
      text.append('s').append(sample).append(' ');
      action.run();
    }

    @Override
    public void onSpeechEnd(long sample) {
      text.append('e').append(sample).append(' ');
      action.run();
    }
  }

  /** The events of a segmenter left alone, over pcm then finish. */
  private static String plainEvents(short[] pcm, boolean finish) {
    Events events = new Events(() -> {});
    try (SpeechSegmenter s = new SpeechSegmenter(16000, null, events)) {
      s.process(pcm);
      if (finish) s.finish();
    }
    return events.text.toString();
  }

  @Test
  public void fromInsideItsListenerEveryChangingCallThrowsAndChangesNothing() throws Exception {
    short[] pcm = speech();
    final SpeechSegmenter[] self = new SpeechSegmenter[1];
    final StringBuilder wrong = new StringBuilder();
    final int[] tried = new int[1];
    Events events = new Events(() -> {
      SpeechSegmenter s = self[0];
      int attenuation = s.getAttenuation();
      for (Named c : CHANGING) {
        try {
          c.call.on(s);
          wrong.append(c.what).append(": no exception; ");
        } catch (IllegalStateException e) {
          if (!BUSY.equals(e.getMessage())) wrong.append(c.what).append(": ").append(e);
        }
        ++tried[0];
      }
      // Reading is fine there.
      if (s.getAttenuation() != attenuation || s.getSampleRate() != 16000) {
        wrong.append("the settings changed; ");
      }
    });
    try (SpeechSegmenter s = new SpeechSegmenter(16000, null, events)) {
      self[0] = s;
      s.process(pcm);
      assertEquals(pcm.length, s.getPosition());
      assertEquals(pcm.length, s.finish());
    }
    assertEquals("", wrong.toString());
    assertTrue("the listener ran", tried[0] >= 2 * CHANGING.length);
    assertEquals("the same events as a segmenter left alone", plainEvents(pcm, true),
        events.text.toString());
  }

  @Test
  public void anExceptionFromTheListenerComesOutOfTheCall() throws Exception {
    short[] pcm = speech();
    final SpeechSegmenter[] self = new SpeechSegmenter[1];
    for (Named c : CHANGING) {
      try (SpeechSegmenter s = new SpeechSegmenter(16000, null, new Events(() ->
          c.call.on(self[0])))) {
        self[0] = s;
        try {
          s.process(pcm);
          fail(c.what + " from inside the listener: no exception");
        } catch (IllegalStateException e) {
          assertEquals(c.what, BUSY, e.getMessage());
        }
        assertTrue(c.what + ": stopped at the chunk of the event", s.getPosition() < pcm.length);
        s.process(pcm, 0, 1);  // still open and usable
      }
    }
    try (SpeechSegmenter s = new SpeechSegmenter(16000, null, new Events(() -> {
      throw new UnsupportedOperationException("from the listener");
    }))) {
      try {
        s.process(pcm);
        fail("no exception");
      } catch (UnsupportedOperationException e) {
        assertEquals("from the listener", e.getMessage());
      }
      assertTrue("stopped at the chunk of the event", s.getPosition() < pcm.length);
    }
  }

  @Test
  public void closeOnAnotherThreadWaitsForTheCallInProgress() throws Exception {
    final short[] pcm = speech();
    final CountDownLatch inside = new CountDownLatch(1);
    final CountDownLatch release = new CountDownLatch(1);
    Events events = new Events(() -> {
      inside.countDown();
      try {
        release.await();
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    });
    final SpeechSegmenter s = new SpeechSegmenter(16000, null, events);
    final AtomicReference<Throwable> processing = new AtomicReference<>();
    final int[] decision = {-1};
    Thread worker = new Thread(() -> {
      try {
        decision[0] = s.process(pcm);
      } catch (Throwable t) {
        processing.set(t);
      }
    });
    worker.start();
    inside.await();  // the worker is in its listener, inside process
    final AtomicReference<Throwable> closing = new AtomicReference<>();
    Thread closer = new Thread(() -> {
      try {
        s.close();
      } catch (Throwable t) {
        closing.set(t);
      }
    });
    closer.start();
    // close() waits for the segmenter's lock, which process holds.
    while (closer.getState() != Thread.State.BLOCKED) {
      assertTrue("close returned while process was running", closer.isAlive());
      Thread.yield();
    }
    release.countDown();
    worker.join();
    closer.join();
    assertEquals(null, processing.get());
    assertEquals(null, closing.get());
    assertTrue(decision[0] == 0 || decision[0] == 1);
    assertEquals("the whole call's events, then the close", plainEvents(pcm, false),
        events.text.toString());
    try {
      s.process(pcm);
      fail("process after close");
    } catch (IllegalStateException e) {
      assertTrue(e.getMessage(), e.getMessage().contains("closed"));
    }
  }

  private interface Stream {
    int process(short[] block);
  }

  /**
   * A thread processing blocks while another closes: each call decides or
   * throws IllegalStateException, and the last ones throw.
   */
  private static void closeWhileStreaming(final Stream stream, AutoCloseable target)
      throws Exception {
    final short[] block = new short[320];
    final CountDownLatch started = new CountDownLatch(50);
    final AtomicReference<Throwable> ended = new AtomicReference<>();
    Thread worker = new Thread(() -> {
      try {
        for (;;) {
          int d = stream.process(block);
          if (d != 0 && d != 1) throw new AssertionError("decision " + d);
          started.countDown();
        }
      } catch (Throwable t) {
        ended.set(t);
      }
    });
    worker.start();
    started.await();
    target.close();
    worker.join();
    assertEquals(IllegalStateException.class, ended.get().getClass());
    assertTrue(ended.get().getMessage(), ended.get().getMessage().contains("closed"));
  }

  @Test
  public void closeOnAnotherThreadWhileStreamingEndsTheStreamWithAnException() throws Exception {
    final Vad fixed = new Vad(16000);
    closeWhileStreaming(fixed::process, fixed);
    final Vad auto = new Vad(16000, true);
    closeWhileStreaming(auto::process, auto);
    final SpeechSegmenter s = new SpeechSegmenter(16000, null, new Events(() -> {}));
    closeWhileStreaming(s::process, s);
  }

  @Test
  public void everyVadCallAfterCloseThrowsAndASecondCloseDoesNothing() {
    for (Vad vad : new Vad[] {new Vad(16000), new Vad(16000, true),
        new Vad(8000, new VadOptions().auto(false))}) {
      vad.close();
      vad.close();
      ContractCall[] calls = {
        v -> v.process(new short[2]), v -> v.process(new short[2], 0, 2),
        v -> v.process(new byte[2]), v -> v.process(new byte[2], 0, 2),
        v -> v.process(new float[2]), v -> v.process(new float[2], 0, 2),
        v -> v.process(ByteBuffer.allocateDirect(2)), v -> v.process(ByteBuffer.allocate(2)),
        Vad::isSpeech, Vad::reset, v -> v.setAttenuation(1), v -> v.setThreshold(1),
        v -> v.setHangover(1), Vad::getAttenuation, Vad::getThreshold, Vad::getHangover,
        Vad::getSampleRate, Vad::getFrameSamples,
        // Closed is reported before a bad argument.
        v -> v.process(new byte[3]), v -> v.setHangover(-1),
      };
      for (int i = 0; i < calls.length; ++i) {
        try {
          calls[i].on(vad);
          fail("call " + i + " after close");
        } catch (IllegalStateException e) {
          assertEquals("the Vad is closed", e.getMessage());
        }
      }
    }
  }

  private interface ContractCall {
    void on(Vad vad);
  }

  @Test
  public void everySegmenterCallAfterCloseThrowsAndASecondCloseDoesNothing() {
    SpeechSegmenter s = new SpeechSegmenter(16000, null, null);
    s.close();
    s.close();
    Call[] calls = {x -> x.process(new short[2]), x -> x.process(new byte[2]),
      x -> x.process(new float[2]), x -> x.process(ByteBuffer.allocateDirect(2)),
      SpeechSegmenter::finish, SpeechSegmenter::reset, SpeechSegmenter::isSpeech,
      SpeechSegmenter::getPosition, x -> x.setThreshold(0), SpeechSegmenter::getBlockSamples,
      SpeechSegmenter::getAttenuation};
    for (int i = 0; i < calls.length; ++i) {
      try {
        calls[i].on(s);
        fail("call " + i + " after close");
      } catch (IllegalStateException e) {
        assertEquals("the SpeechSegmenter is closed", e.getMessage());
      }
    }
  }

  @Test
  public void aSegmenterStreamEndsWithFinishAndStartsAgainWithReset() throws Exception {
    final short[] pcm = speech();
    SegmentCollector collect = new SegmentCollector();
    final List<Segment> ends = collect.segments;
    try (SpeechSegmenter s = new SpeechSegmenter(16000, new VadOptions().minSilenceMs(300),
        collect)) {
      s.process(pcm);
      assertEquals(pcm.length, s.getPosition());
      assertEquals(pcm.length, s.finish());
      List<Segment> first = new ArrayList<>(ends);
      assertTrue(first.size() >= 2);
      for (Call c : new Call[] {x -> x.process(new short[1]), SpeechSegmenter::finish,
          SpeechSegmenter::isSpeech, x -> x.setHangover(3)}) {
        try {
          c.on(s);
          fail("after finish");
        } catch (IllegalStateException e) {
          assertEquals(Recordings.cError(-2), e.getMessage());
        }
      }
      // A new stream: the same events again.
      s.reset();
      ends.clear();
      for (int at = 0; at < pcm.length; at += 777) {
        s.process(pcm, at, Math.min(777, pcm.length - at));
      }
      assertFalse(s.getPosition() != pcm.length);
      s.finish();
      assertEquals(first, ends);
    }
  }
}
